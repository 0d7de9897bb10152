/*
 * Keeps listeners in one TList that the stream owns and each subscription holds weakly, so
 * resetting a subscription after its stream has gone does nothing. A Publishing counter lets
 * listeners change the list while it is being walked. Removals only mark entries and additions
 * wait in Added; the outermost Publish then erases marked entries and appends the waiting ones in
 * subscription order.
 */
#include "chip/FrameStream.h"

#include <algorithm>

struct TFrameSubscription::TList {
  struct TEntry {
    uint64_t Id;
    TFrameListener Listener;
    bool Removed = false;  // unsubscribed during a publish, which may be running this very listener
  };
  std::vector<TEntry> Entries;
  std::vector<TEntry> Added;  // subscribed during a publish; they join after it
  uint64_t NextId = 1;
  int Publishing = 0;

  // Inside a publish an entry is only marked, because erasing would shift the vector the loop is
  // walking. An entry still waiting in Added is erased either way.
  void Remove(uint64_t Id) {
    const auto Matches = [Id](const TEntry& E) { return E.Id == Id; };
    if (Publishing > 0) {
      for (TEntry& E : Entries)
        if (E.Id == Id) E.Removed = true;
    } else {
      std::erase_if(Entries, Matches);
    }
    std::erase_if(Added, Matches);
  }
};

// The moved-from subscription loses its list, so its destructor removes nothing.
TFrameSubscription::TFrameSubscription(TFrameSubscription&& Other) noexcept
    : FList(std::move(Other.FList)), FId(Other.FId) {
  Other.FList.reset();
}

TFrameSubscription& TFrameSubscription::operator=(TFrameSubscription&& Other) noexcept {
  if (this != &Other) {
    Reset();
    FList = std::move(Other.FList);
    FId = Other.FId;
    Other.FList.reset();
  }
  return *this;
}

TFrameSubscription::~TFrameSubscription() { Reset(); }

void TFrameSubscription::Reset() {
  // The lock fails once the stream has gone, and then there is nothing to remove.
  if (const auto List = FList.lock()) List->Remove(FId);
  FList.reset();
}

bool TFrameSubscription::Active() const { return !FList.expired(); }

TFrameStream::TFrameStream() : FList(std::make_shared<TFrameSubscription::TList>()) {}

TFrameSubscription TFrameStream::Subscribe(TFrameListener Listener) {
  const uint64_t Id = FList->NextId++;
  // During a publish the entry waits in Added, so Entries is not grown while the loop walks it and
  // the new listener misses the current frame.
  auto& Target = FList->Publishing > 0 ? FList->Added : FList->Entries;
  Target.push_back({Id, std::move(Listener)});
  return TFrameSubscription(FList, Id);
}

void TFrameStream::Publish(const TDecodedFrame& Frame) {
  TFrameSubscription::TList& List = *FList;
  ++List.Publishing;
  for (const auto& Entry : List.Entries)
    if (!Entry.Removed) Entry.Listener(Frame);
  // A nested Publish from inside a listener returns here. Only the outermost one tidies up, once
  // no loop is walking Entries.
  if (--List.Publishing > 0) return;
  std::erase_if(List.Entries, [](const auto& E) { return E.Removed; });
  if (!List.Added.empty()) {
    std::move(List.Added.begin(), List.Added.end(), std::back_inserter(List.Entries));
    List.Added.clear();
  }
}

int TFrameStream::ListenerCount() const {
  int Count = static_cast<int>(FList->Added.size());
  for (const auto& Entry : FList->Entries)
    if (!Entry.Removed) ++Count;
  return Count;
}
