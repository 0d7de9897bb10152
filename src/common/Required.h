#pragma once
// A dependency that a part cannot be built with, because whoever supplies it is built later: it is
// set once its supplier exists. Calling it unset throws, naming it, so a forgotten link fails at
// once instead of silently doing nothing; the holder lists what is still unset.

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <typename TSignature>
class TRequired;

template <typename TResult, typename... TArgs>
class TRequired<TResult(TArgs...)> {
public:
  explicit TRequired(const char* Name) : FName(Name) {}

  TRequired& operator=(std::function<TResult(TArgs...)> Function) {
    FFunction = std::move(Function);
    return *this;
  }

  TResult operator()(TArgs... Args) const {
    if (!FFunction) throw std::logic_error(std::string(FName) + " is called but was never set");
    return FFunction(std::forward<TArgs>(Args)...);
  }

  bool IsSet() const { return static_cast<bool>(FFunction); }
  const char* Name() const { return FName; }
  // Adds the name to Unset when the dependency is not set.
  void ListIfUnset(std::vector<std::string>& Unset) const {
    if (!IsSet()) Unset.emplace_back(FName);
  }

private:
  const char* FName;
  std::function<TResult(TArgs...)> FFunction;
};
