#pragma once

// Runs an action when its scope ends, unless it was cancelled.
template <typename Action>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(action) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  ~ScopeGuard() {
    if (armed_) {
      action_();
    }
  }

  void cancel() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};
