#include "renderer/Internal_TexturePrefetch.h"

#include <algorithm>
#include <utility>

#include "platform/PAL_Heap.h"
#include "platform/PAL_Image.h"

namespace Renderer {

namespace {

using PAL::ThreadManager;

// Beyond this many, more workers only wait on the budget.
constexpr int32_t kMostWorkers = 15;
// Memory is faulted in this much at a time, by at most a third of the
// workers at once: the others decode meanwhile.
constexpr uintptr_t kPrefaultStep = uintptr_t(4) << 20;

size_t BytesOf(const PreparedImage& image) {
  size_t bytes = 0;
  for (const PAL::DecodedImage& level : image.levels) bytes += level.pixels.size();
  return bytes;
}

}  // namespace

TexturePrefetch::TexturePrefetch(int32_t workers, size_t budgetBytes, bool reserveHeap)
    : budget_(budgetBytes), reserveHeap_(reserveHeap) {
  mutex_ = threads_.CreateMutex(PAL::kMutexNormal);
  workCondition_ = threads_.CreateCondition();
  doneCondition_ = threads_.CreateCondition();
  if (!mutex_ || !workCondition_ || !doneCondition_) return;  // no workers: every load prepares its own
  for (int32_t i = 0; i < workers; ++i) {
    ThreadManager::Lock(mutex_);
    ++running_;
    ThreadManager::Unlock(mutex_);
    if (!threads_.CreateThread(&WorkerRoutine, nullptr, this, PAL::GetPriorityTable().middle, true)) {
      ThreadManager::Lock(mutex_);
      --running_;
      ThreadManager::Unlock(mutex_);
      break;
    }
    ++workerCount_;
  }
}

TexturePrefetch::~TexturePrefetch() {
  std::vector<PreparedImage> dropped;
  if (mutex_ && workCondition_ && doneCondition_) {
    ThreadManager::Lock(mutex_);
    stopping_ = true;
    TakeAllResults(dropped);
    ThreadManager::Signal(workCondition_, true);
    // A worker in the middle of a picture finishes it first; the thread
    // manager would not wait that long for it.
    while (running_ > 0) WaitFor(doneCondition_);
    ThreadManager::Unlock(mutex_);
  }
  dropped.clear();
  if (doneCondition_) threads_.DestroyCondition(doneCondition_);
  if (workCondition_) threads_.DestroyCondition(workCondition_);
  if (mutex_) threads_.DestroyMutex(mutex_);
}

int32_t TexturePrefetch::DefaultWorkerCount() {
  return std::clamp(PAL::GetProcessorCount() - 1, 0, kMostWorkers);
}

void TexturePrefetch::Start(const std::vector<std::string>& fileNames, bool mipmaps, bool nonPowerOfTwo,
                            int32_t maxSize) {
  if (workerCount_ == 0) return;
  // The headers are read before the list is locked.
  std::vector<Job> jobs;
  jobs.reserve(fileNames.size());
  size_t textures = 0;
  for (const std::string& name : fileNames) {
    if (std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) { return job.fileName == name; })) continue;
    Job job;
    job.fileName = name;
    int32_t width = 0, height = 0;
    if (PAL::ReadImageSize(name.c_str(), width, height)) {
      // In hand, a picture holds its levels (the decoded pixels are level 0
      // when the texture keeps the picture's size), which then become its
      // texture.
      const auto target = TextureOGL::TargetSize(width, height, nonPowerOfTwo, maxSize);
      size_t chain = 0;
      for (const auto& level : TextureOGL::MipLevelSizes(target.first, target.second, mipmaps))
        chain += size_t(4) * static_cast<size_t>(level.first) * static_cast<size_t>(level.second);
      const size_t decoded = size_t(4) * static_cast<size_t>(width) * static_cast<size_t>(height);
      job.estimate = chain + (target == std::make_pair(width, height) ? 0 : decoded);
      textures += chain;
    }
    jobs.push_back(std::move(job));
  }
  // The textures these pictures become. (What the workers hold meanwhile
  // is mostly the same memory again, freed and reused; reserving room for
  // it as well left pages faulted in and never used.)
  const PAL::MemoryRange reserved = reserveHeap_ ? PAL::ReserveHeapForPictures(textures) : PAL::MemoryRange();
  std::vector<PreparedImage> dropped;
  ThreadManager::Lock(mutex_);
  TakeAllResults(dropped);
  jobs_ = std::move(jobs);
  prefaultNext_ = reserved.begin;
  prefaultEnd_ = reserved.end;
  reserved_ = reserved.end - reserved.begin;
  mipmaps_ = mipmaps;
  nonPowerOfTwo_ = nonPowerOfTwo;
  maxSize_ = maxSize;
  ThreadManager::Signal(workCondition_, true);
  ThreadManager::Unlock(mutex_);
}

bool TexturePrefetch::Take(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize,
                           PreparedImage& out) {
  if (workerCount_ == 0) return false;
  bool taken = false;
  ThreadManager::Lock(mutex_);
  if (mipmaps == mipmaps_ && nonPowerOfTwo == nonPowerOfTwo_ && maxSize == maxSize_) {
    const uint64_t generation = generation_;
    size_t index = 0;
    while (index < jobs_.size() && jobs_[index].fileName != fileName) ++index;
    while (index < jobs_.size() && generation == generation_ && jobs_[index].state == State::kPreparing)
      WaitFor(doneCondition_);
    if (index < jobs_.size() && generation == generation_) {
      Job& job = jobs_[index];
      if (job.state == State::kReady) {
        out = std::move(job.image);
        ready_ -= job.bytes;
        job.bytes = 0;
        taken = true;
        ThreadManager::Signal(workCondition_, true);  // its room is free
      }
      // Not begun: the load prepares it; failed: the load fails as ever.
      job.state = State::kGone;
    }
  }
  ThreadManager::Unlock(mutex_);
  return taken;
}

void TexturePrefetch::Clear() {
  if (workerCount_ == 0) return;
  std::vector<PreparedImage> dropped;
  ThreadManager::Lock(mutex_);
  TakeAllResults(dropped);
  ThreadManager::Signal(workCondition_, true);
  // What is being faulted in now is done before the caller hands free
  // memory back to the system, or it would be faulted in again after.
  while (prefaulting_ > 0) WaitFor(doneCondition_);
  ThreadManager::Unlock(mutex_);
}

void TexturePrefetch::WaitUntilSettled() {
  if (workerCount_ == 0) return;
  ThreadManager::Lock(mutex_);
  while (inHand_ > 0 || NextJob() != nullptr) WaitFor(doneCondition_);
  ThreadManager::Unlock(mutex_);
}

size_t TexturePrefetch::GetHeldBytes() {
  if (!mutex_) return 0;
  ThreadManager::Lock(mutex_);
  const size_t held = inHand_ + ready_;
  ThreadManager::Unlock(mutex_);
  return held;
}

size_t TexturePrefetch::GetReservedBytes() {
  if (!mutex_) return 0;
  ThreadManager::Lock(mutex_);
  const size_t reserved = reserved_;
  ThreadManager::Unlock(mutex_);
  return reserved;
}

void TexturePrefetch::WorkerRoutine(PAL::Thread* thread) {
  static_cast<TexturePrefetch*>(thread->userData)->Work(thread);
}

void TexturePrefetch::Work(PAL::Thread* thread) {
  ThreadManager::Lock(mutex_);
  while (!stopping_ && PAL::Thread::KeepRunning(thread)) {
    if (prefaultNext_ < prefaultEnd_ && prefaulting_ < std::max(1, workerCount_ / 3)) {
      const uintptr_t begin = prefaultNext_;
      const uintptr_t length = std::min(kPrefaultStep, prefaultEnd_ - begin);
      prefaultNext_ += length;
      ++prefaulting_;
      ThreadManager::Unlock(mutex_);
      PAL::PrefaultMemory(begin, length);
      ThreadManager::Lock(mutex_);
      --prefaulting_;
      ThreadManager::Signal(doneCondition_, true);
      continue;
    }
    Job* job = NextJob();
    if (!job) {
      WaitFor(workCondition_);
      continue;
    }
    job->state = State::kPreparing;
    const size_t index = static_cast<size_t>(job - jobs_.data());
    const uint64_t generation = generation_;
    const std::string fileName = job->fileName;
    const size_t estimate = job->estimate;
    const bool mipmaps = mipmaps_, nonPowerOfTwo = nonPowerOfTwo_;
    const int32_t maxSize = maxSize_;
    inHand_ += estimate;
    ThreadManager::Unlock(mutex_);

    PreparedImage image;
    const bool prepared = PrepareImage(fileName, mipmaps, nonPowerOfTwo, maxSize, image);
    const size_t bytes = BytesOf(image);

    ThreadManager::Lock(mutex_);
    inHand_ -= estimate;
    const bool wanted = generation == generation_ && index < jobs_.size();
    if (wanted) {
      Job& done = jobs_[index];
      done.state = prepared ? State::kReady : State::kFailed;
      done.bytes = prepared ? bytes : 0;
      if (prepared) done.image = std::move(image);
      ready_ += done.bytes;
    }
    ThreadManager::Signal(doneCondition_, true);
    ThreadManager::Signal(workCondition_, true);
    if (!wanted) {
      // Dropped while in hand: freed without the lock.
      ThreadManager::Unlock(mutex_);
      image = PreparedImage();
      ThreadManager::Lock(mutex_);
    }
  }
  --running_;
  ThreadManager::Signal(doneCondition_, true);
  ThreadManager::Unlock(mutex_);
}

TexturePrefetch::Job* TexturePrefetch::NextJob() {
  for (Job& job : jobs_) {
    if (job.state != State::kWaiting) continue;
    // In list order: the first job not begun waits for room, and the ones
    // after it with it.
    const size_t held = inHand_ + ready_;
    return held == 0 || held + job.estimate <= budget_ ? &job : nullptr;
  }
  return nullptr;
}

void TexturePrefetch::TakeAllResults(std::vector<PreparedImage>& dropped) {
  ++generation_;
  for (Job& job : jobs_) {
    if (job.state == State::kReady) dropped.push_back(std::move(job.image));
  }
  jobs_.clear();
  ready_ = 0;
  prefaultNext_ = prefaultEnd_ = 0;
}

void TexturePrefetch::WaitFor(void* condition) {
  if (ThreadManager::Wait(condition, mutex_)) return;
  // A failed wait (never expected): look again shortly, without the lock
  // meanwhile.
  ThreadManager::Unlock(mutex_);
  ThreadManager::Sleep(1, nullptr);
  ThreadManager::Lock(mutex_);
}

}  // namespace Renderer
