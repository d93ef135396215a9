// A library in TaskKeyHook.so's place that has neither of its functions.
extern "C" int SomethingElse()
{
    return 1;
}
