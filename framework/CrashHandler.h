#pragma once
// Crash reports in two processes. A fatal signal in any thread (a fault, an abort, an uncaught
// exception, a stack overflow on the thread's own alternate stack) starts
// "<exe> -dump -p <pid> -e <record address> -t <tid>" and waits for it; the crashed process then
// exits with code 1. The "-dump" copy attaches to the crashed process and writes
// dump/<time>.dmp: the signal, the fault address, the registers, every thread's backtrace and the
// memory map. SIGTERM and SIGINT are the programs' stop and are left alone.

// The signals, the preformatted dump command and this thread's alternate stack. Idempotent.
void InstallCrashHandler();
// Gives the calling thread an alternate signal stack (freed when the thread ends), so that a
// stack overflow in it still reaches the handler. Every long-lived thread calls it at its start.
void InstallThreadCrashStack();
