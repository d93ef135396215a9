#pragma once
// The billing service: serves one request of the billing protocol on each accepted
// connection and answers it through the handler of its command word.
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "billing/CommandHandlers.h"
#include "framework/ServiceBasic.h"

// How long a connection may take before the service gives up on it.
struct RequestLimits {
    // From the accept to the end of the request line.
    std::chrono::milliseconds requestLine{30000};
    // For the peer's close after the reply.
    std::chrono::milliseconds finalReceive{5000};
};

class CServiceServer : public CServiceBasic {
public:
    explicit CServiceServer(RequestLimits limits = {});
    ~CServiceServer() override;

    void OnTask(WorkerTaskInfo* task) override;

private:
    void ServeConnection(WorkerTaskInfo& task);
    void Dispatch(const WorkerTaskInfo& task, std::string_view line);
    void FinishConnection(platform::SocketHandle socket) const;

    RequestLimits m_limits;
    std::vector<std::unique_ptr<CommandHandlerGroup>> m_handlerGroups;
    CommandHandlerRegistry m_handlers;
};
