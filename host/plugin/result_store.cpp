#include "host/plugin/result_store.h"

#include <cstring>

namespace lxhost {

namespace {
HostResultStore& Self(void* context) { return *static_cast<HostResultStore*>(context); }
bool KnownStream(int32_t stream) { return stream == lx::kPositionStream || stream == lx::kItemCodeStream; }
}  // namespace

HostResultStore::HostResultStore(size_t memoryElements) : positions_(memoryElements), codes_(memoryElements) {
  table_.context = this;
  table_.clear = &Clear;
  table_.count = &Count;
  table_.afterAppend = &AfterAppend;
  table_.append = &Append;
  table_.element = &Element;
  registration_.context = this;
  registration_.registerElementSize = &RegisterElementSize;
  registration_.registerStream = &RegisterStream;
}

int32_t HostResultStore::RegisteredElementSize(int32_t stream) const {
  return KnownStream(stream) ? elementSizes_[stream] : 0;
}

bool HostResultStore::IsRegistered(int32_t stream) const {
  return KnownStream(stream) && registered_[stream];
}

void HostResultStore::Assign(const uint32_t* codes, const int64_t* positions, size_t count) {
  Clear(this, lx::kItemCodeStream);
  Clear(this, lx::kPositionStream);
  for (size_t i = 0; i < count; ++i) {
    Append(this, lx::kItemCodeStream, &codes[i]);
    Append(this, lx::kPositionStream, &positions[i]);
  }
}

void HostResultStore::Clear(void* context, int32_t stream) {
  if (!KnownStream(stream)) return;
  if (stream == lx::kPositionStream) Self(context).positions_.Clear();
  if (stream == lx::kItemCodeStream) Self(context).codes_.Clear();
  Self(context).refused_[stream] = 0;
}

int32_t HostResultStore::Count(void* context, int32_t stream) {
  if (Self(context).readHook_) Self(context).readHook_();
  if (stream == lx::kPositionStream) return static_cast<int32_t>(Self(context).positions_.Size());
  if (stream == lx::kItemCodeStream) return static_cast<int32_t>(Self(context).codes_.Size());
  return 0;
}

int32_t HostResultStore::AfterAppend(void* context, int32_t stream) { return Count(context, stream); }

// Once an element was refused, later ones are refused too, so that the
// stream stays a prefix of what the plug-in appended; nothing is thrown
// into the plug-in.
void HostResultStore::Append(void* context, int32_t stream, const void* element) {
  HostResultStore& self = Self(context);
  if (!element || !KnownStream(stream)) return;
  if (self.refused_[stream] > 0) {
    ++self.refused_[stream];
    return;
  }
  bool kept;
  if (stream == lx::kPositionStream) {
    int64_t value;
    std::memcpy(&value, element, sizeof value);
    kept = self.positions_.Append(value);
  } else {
    uint32_t value;
    std::memcpy(&value, element, sizeof value);
    kept = self.codes_.Append(value);
  }
  if (!kept) ++self.refused_[stream];
}

const void* HostResultStore::Element(void* context, int32_t stream, int64_t index) {
  HostResultStore& self = Self(context);
  if (self.readHook_) self.readHook_();
  if (index < 0) return nullptr;
  const auto i = static_cast<size_t>(index);
  if (stream == lx::kPositionStream) return self.positions_.At(i);
  if (stream == lx::kItemCodeStream) return self.codes_.At(i);
  return nullptr;
}

void HostResultStore::RegisterElementSize(void* context, int32_t stream, int32_t size) {
  if (KnownStream(stream)) Self(context).elementSizes_[stream] = size;
}

void HostResultStore::RegisterStream(void* context, int32_t stream) {
  if (KnownStream(stream)) Self(context).registered_[stream] = true;
}

}  // namespace lxhost
