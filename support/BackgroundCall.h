#ifndef MAILMIGRATE_SUPPORT_BACKGROUNDCALL_H
#define MAILMIGRATE_SUPPORT_BACKGROUNDCALL_H

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

// Runs one call on a thread of its own, beside what the caller does next, and
// gives its result back at Wait. When no thread can be had the constructor
// makes the call itself, before it returns. What the call throws is kept and
// thrown again by Wait.
//
// The call may use what the caller does not touch between the constructor
// and Wait; Wait (or the destructor, when Wait was not called) returns only
// once the call has ended, and everything it did is seen by the caller then.
class CBackgroundCall {
 public:
  explicit CBackgroundCall(std::function<bool()> call) : m_call(std::move(call)) {
    try {
      m_thread = std::thread(&CBackgroundCall::Run, this);
    } catch (const std::system_error&) {
      Run();
    }
  }
  // Waits for the call; what it threw is dropped.
  ~CBackgroundCall() {
    if (m_thread.joinable()) m_thread.join();
  }
  CBackgroundCall(const CBackgroundCall&) = delete;
  CBackgroundCall& operator=(const CBackgroundCall&) = delete;

  // The call's result, once it has ended; throws what it threw. Called once.
  bool Wait() {
    if (m_thread.joinable()) m_thread.join();
    if (m_thrown) std::rethrow_exception(std::exchange(m_thrown, nullptr));
    return m_result;
  }

 private:
  void Run() noexcept {
    try {
      m_result = m_call();
    } catch (...) {
      m_thrown = std::current_exception();
    }
  }

  std::function<bool()> m_call;
  bool m_result = false;
  std::exception_ptr m_thrown;
  std::thread m_thread;  // last: started once the members it uses are made
};

#endif  // MAILMIGRATE_SUPPORT_BACKGROUNDCALL_H
