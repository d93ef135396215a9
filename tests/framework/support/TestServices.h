#pragma once
// Service objects for the pool and service tests.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/ServiceBasic.h"

// Polls the condition every millisecond until it holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Each job records its slot and then holds its worker until the test releases it; the
// running flag does not end a job.
class HoldingService : public CServiceBasic {
public:
    ~HoldingService() override;
    void OnTask(WorkerTaskInfo* task) override;

    // Waits until this many jobs have started (in all).
    [[nodiscard]] bool WaitStarted(size_t count);
    // The slots of the jobs started so far, in start order.
    [[nodiscard]] std::vector<int> StartedSlots();
    // Lets one held job (any) end.
    void ReleaseOne();
    // Lets every job, held now or started later, end.
    void ReleaseAll();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> started_;
    size_t releases_ = 0;
    bool releaseAll_ = false;
};

// Runs the given handler for every job.
class CallbackService : public CServiceBasic {
public:
    explicit CallbackService(std::function<void(WorkerTaskInfo*)> handler) : handler_(std::move(handler)) {}
    ~CallbackService() override;
    void OnTask(WorkerTaskInfo* task) override { handler_(task); }

private:
    std::function<void(WorkerTaskInfo*)> handler_;
};
