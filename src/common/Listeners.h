#pragma once
// A list of listeners that any number of subscribers join and leave: the decoded frames, the
// changes of a window's controls and every other "tell whoever is interested" use it.
//
// A subscription lasts as long as its TSubscription (RAII) and may outlive the list. Notifying
// allocates nothing; listeners may subscribe or unsubscribe (themselves or others) while a notice
// is being delivered: a listener added then hears the next notice, one removed then hears no more.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace ListenersDetail {
// What a subscription needs of its list, whatever the listeners' arguments.
class TRemovable {
public:
  virtual ~TRemovable() = default;
  virtual void Remove(uint64_t Id) = 0;
};
}  // namespace ListenersDetail

// One listener's subscription; ends when destroyed or reset.
class TSubscription {
public:
  TSubscription() = default;
  TSubscription(std::weak_ptr<ListenersDetail::TRemovable> List, uint64_t Id) : FList(std::move(List)), FId(Id) {}
  TSubscription(TSubscription&& Other) noexcept : FList(std::move(Other.FList)), FId(Other.FId) { Other.FList.reset(); }
  TSubscription& operator=(TSubscription&& Other) noexcept {
    if (this != &Other) {
      Reset();
      FList = std::move(Other.FList);
      FId = Other.FId;
      Other.FList.reset();
    }
    return *this;
  }
  TSubscription(const TSubscription&) = delete;
  TSubscription& operator=(const TSubscription&) = delete;
  ~TSubscription() { Reset(); }

  void Reset() {
    if (const auto List = FList.lock()) List->Remove(FId);
    FList.reset();
  }
  bool Active() const { return !FList.expired(); }

private:
  std::weak_ptr<ListenersDetail::TRemovable> FList;
  uint64_t FId = 0;
};

template <typename... Args>
class TListeners {
public:
  using TListener = std::function<void(Args...)>;

  TListeners() : FList(std::make_shared<TList>()) {}
  TListeners(const TListeners&) = delete;
  TListeners& operator=(const TListeners&) = delete;

  [[nodiscard]] TSubscription Subscribe(TListener Listener) {
    const uint64_t Id = FList->NextId++;
    auto& Target = FList->Notifying > 0 ? FList->Added : FList->Entries;
    Target.push_back({Id, std::move(Listener)});
    return TSubscription(FList, Id);
  }

  // Every listener, in the order they subscribed.
  void Notify(Args... Values) const {
    TList& List = *FList;
    ++List.Notifying;
    // By index: a listener may run a nested notice, which never adds to Entries while it runs.
    for (size_t i = 0; i < List.Entries.size(); ++i)
      if (!List.Entries[i].Removed) List.Entries[i].Listener(Values...);
    if (--List.Notifying > 0) return;
    std::erase_if(List.Entries, [](const TEntry& E) { return E.Removed; });
    if (!List.Added.empty()) {
      std::move(List.Added.begin(), List.Added.end(), std::back_inserter(List.Entries));
      List.Added.clear();
    }
  }

  int Count() const {
    int Count = static_cast<int>(FList->Added.size());
    for (const TEntry& Entry : FList->Entries)
      if (!Entry.Removed) ++Count;
    return Count;
  }

private:
  struct TEntry {
    uint64_t Id;
    TListener Listener;
    bool Removed = false;  // unsubscribed during a notice, which may be running this very listener
  };
  struct TList : ListenersDetail::TRemovable {
    std::vector<TEntry> Entries;
    std::vector<TEntry> Added;  // subscribed during a notice; they join after it
    uint64_t NextId = 1;
    int Notifying = 0;

    void Remove(uint64_t Id) override {
      const auto Matches = [Id](const TEntry& E) { return E.Id == Id; };
      if (Notifying > 0) {
        for (TEntry& E : Entries)
          if (E.Id == Id) E.Removed = true;
      } else {
        std::erase_if(Entries, Matches);
      }
      std::erase_if(Added, Matches);
    }
  };
  std::shared_ptr<TList> FList;
};
