// Pictures prepared on worker threads ahead of their loads.
//
// Design note:
// - A prefetch is a list of picture files in the order their loads will
//   come, with the parameters those loads will use (mip chain or not, the
//   sizes the OpenGL implementation takes). Worker threads of the thread
//   manager (one fewer than the processors, so that the loading thread
//   keeps one) take the files in list order and run the texture image
//   path's preparation for each: decode, resample, convert, no OpenGL.
// - A load of a listed file takes its prepared picture: at once when it is
//   ready, after a wait when a worker has it in hand. A file no worker has
//   begun is left to the load, which prepares it itself as it always did,
//   and so is one the prefetch could not decode: the load then fails and
//   reports exactly as without a prefetch. Every OpenGL call stays with the
//   loading thread; what is uploaded is what that thread would have made.
// - Memory: a worker begins a file only while the pictures in hand (by
//   the size their headers declare: the levels made of the decoded
//   pixels, which become the texture) and the results not yet taken stay
//   within a budget, so that a level's pictures never all sit decoded
//   beside their textures; one picture always may go, whatever its size.
// - Fresh memory costs its first touch (the system zeroes every page), a
//   real share of a level's load. Where the OpenGL driver keeps texture
//   storage in this process's heap (Mesa's software rasterisers) and the
//   program runs on the heap policy of platform/PAL_Heap.h, heap for the
//   textures the list becomes is reserved when it starts, in large pages
//   where the system gives them, and a few workers fault it in ahead of
//   its use, so that the loading thread finds it resident. Anywhere else
//   the textures' storage lies where this heap does not reach, and the
//   reservation would only hold a level's worth of memory for nothing.
// - Clear drops every result not taken; pictures in hand are finished and
//   dropped, and no more memory is faulted in. Start replaces the list the
//   same way. The destructor waits for every worker to end before anything
//   they use goes.
// - One mutex guards the list; no picture is decoded or freed while it is
//   held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PAL_ThreadManager.h"
#include "renderer/Internal_TextureOGL.h"

namespace Renderer {

class TexturePrefetch {
 public:
  // `workers` threads (none: every load prepares its own picture);
  // `budgetBytes` as in the note; `reserveHeap` where the driver keeps
  // textures in this process's heap.
  TexturePrefetch(int32_t workers, size_t budgetBytes, bool reserveHeap = false);
  ~TexturePrefetch();
  TexturePrefetch(const TexturePrefetch&) = delete;
  TexturePrefetch& operator=(const TexturePrefetch&) = delete;

  // The workers for this machine, and the budget the game uses: two of its
  // largest pictures (about 20 MB with their chains) and the small ones
  // between them at once. What the workers hold adds to a level's peak
  // while it loads; more did not pay for itself.
  static int32_t DefaultWorkerCount();
  static constexpr size_t kDefaultBudgetBytes = size_t(48) << 20;

  // Replaces the list (dropping what the last one left) by these files, in
  // load order; a file named twice is prepared once.
  void Start(const std::vector<std::string>& fileNames, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize);
  // The prepared picture of a listed file whose load asks for the same
  // parameters, waiting while a worker has it in hand. False when the file
  // is not listed (or listed with other parameters), was not begun, could
  // not be decoded, or was taken before: the load prepares it itself.
  bool Take(const std::string& fileName, bool mipmaps, bool nonPowerOfTwo, int32_t maxSize, PreparedImage& out);
  // Drops every result not taken.
  void Clear();

  // Waits until no worker holds a picture and none could begin another
  // (for tests: everything the budget lets go is prepared).
  void WaitUntilSettled();

  int32_t GetWorkerCount() const { return workerCount_; }
  // Bytes of heap the last Start reserved for its textures (0: none).
  size_t GetReservedBytes();
  // What the list holds now: pictures in hand (estimated) and results not
  // taken, in bytes.
  size_t GetHeldBytes();

 private:
  enum class State { kWaiting, kPreparing, kReady, kFailed, kGone };
  struct Job {
    std::string fileName;
    size_t estimate = 0;  // bytes while in hand
    State state = State::kWaiting;
    PreparedImage image;
    size_t bytes = 0;  // of the ready result
  };

  static void WorkerRoutine(PAL::Thread* thread);
  void Work(PAL::Thread* thread);
  // The next job a worker may begin, or none. Caller holds the mutex.
  Job* NextJob();
  // Moves every result out of the list (to be freed once the mutex is
  // let go) and empties it. Caller holds the mutex.
  void TakeAllResults(std::vector<PreparedImage>& dropped);
  // Waits on the condition; caller holds the mutex, and holds it again after.
  void WaitFor(void* condition);

  PAL::ThreadManager threads_;
  void* mutex_ = nullptr;
  void* workCondition_ = nullptr;  // a job or the budget came free, or stop
  void* doneCondition_ = nullptr;  // a job ended, or a worker did
  int32_t workerCount_ = 0;
  size_t budget_ = 0;
  bool reserveHeap_ = false;

  // Guarded by the mutex.
  std::vector<Job> jobs_;
  uint64_t generation_ = 0;  // bumped by Start and Clear
  bool mipmaps_ = false;
  bool nonPowerOfTwo_ = false;
  int32_t maxSize_ = 0;
  size_t inHand_ = 0;  // estimates of the pictures workers hold, any list
  size_t ready_ = 0;   // bytes of the results not taken
  size_t reserved_ = 0;                            // by the last Start
  uintptr_t prefaultNext_ = 0, prefaultEnd_ = 0;  // what is left to fault in
  int32_t prefaulting_ = 0;                       // workers faulting in now
  int32_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace Renderer
