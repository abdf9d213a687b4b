#include "common/threading/thread_pool.h"

#include "common/threading/event.h"
#include "common/threading/scoped_lock.h"
#include "common/threading/thread.h"
#include "common/timers/tick_counter.h"

namespace {

// Workers are created this many at a time when a task finds none idle.
constexpr std::uint32_t BATCH_SIZE = 5;
// An idle worker beyond min_threads is retired once idle for longer than this.
constexpr std::uint32_t IDLE_LIMIT_MS = 30000;
// The dispatcher wakes at least this often for the idle check.
constexpr std::uint32_t DISPATCH_WAIT_MS = 1000;

}  // namespace

// One worker. The dispatcher and the worker share it without a lock: the dispatcher
// writes callback and context before it publishes idle false (release) and sets
// task_event; the worker writes last_active_ms before it publishes idle true (release),
// and the dispatcher reads both only after it has seen that (acquire).
class pooled_thread {
public:
    explicit pooled_thread(thread_pool* owner)
        : pool(owner),
          worker_thread(new thread),
          callback(nullptr),
          context(nullptr),
          task_event(new event(false)),
          stopping(false),
          idle(true),
          last_active_ms(0),
          orphaned(false)
    {
    }

    // Deletes the thread object only; the operating-system thread is joined before.
    virtual ~pooled_thread()
    {
        delete worker_thread;
        delete task_event;
    }

    pooled_thread(const pooled_thread&) = delete;
    pooled_thread& operator=(const pooled_thread&) = delete;

    thread_pool* pool;
    thread* worker_thread;
    void (*callback)(void*);
    void* context;
    event* task_event;
    std::atomic<bool> stopping;
    std::atomic<bool> idle;
    std::atomic<std::uint64_t> last_active_ms;
    // Set when the pool was destroyed from this worker's own task: the worker then
    // frees itself after the task and touches nothing of the pool.
    std::atomic<bool> orphaned;
};

namespace {

// The worker whose loop runs on the calling thread, so destroy can tell it is called
// from one of its own tasks.
thread_local pooled_thread* current_worker = nullptr;

}  // namespace

thread_pool::thread_pool()
    : max_threads(10),
      min_threads(5),
      wake_event(nullptr),
      stopping(false),
      tasks(nullptr),
      main_thread(nullptr),
      thread_count(0),
      idle_count(0),
      initialised(false),
      destroying_worker(nullptr)
{
}

thread_pool::~thread_pool() { destroy(); }

bool thread_pool::init()
{
    if (main_thread != nullptr) return true;
    stopping.store(false, std::memory_order_release);
    wake_event = new event(false);
    {
        scoped_lock guard(pool_lock);
        tasks = new std::deque<pool_task>;
    }
    main_thread = new thread;
    initialised.store(true, std::memory_order_release);
    main_thread->start(static_cast<void (*)(void*)>(&thread_pool::main_thread_proc), this);
    return true;
}

void thread_pool::destroy()
{
    if (main_thread == nullptr) return;
    if (current_worker != nullptr && current_worker->pool == this) {
        // Waiting for this very worker would never end; it is let go instead.
        destroying_worker.store(current_worker, std::memory_order_release);
    }
    stopping.store(true, std::memory_order_release);
    wake_event->set();
    // The dispatcher joins every worker before it ends, so after this no worker
    // touches wake_event or the pool.
    main_thread->join();
    delete main_thread;
    main_thread = nullptr;
    {
        // The queue goes first, under the lock, so a late call finds no queue
        // rather than a deleted event.
        scoped_lock guard(pool_lock);
        delete tasks;
        tasks = nullptr;
    }
    delete wake_event;
    wake_event = nullptr;
    destroying_worker.store(nullptr, std::memory_order_relaxed);
    initialised.store(false, std::memory_order_release);
}

void thread_pool::call(void (*callback)(void*), void* context)
{
    if (callback == nullptr) return;
    scoped_lock guard(pool_lock);
    if (tasks == nullptr) return;
    tasks->push_back(pool_task{callback, context});
    wake_event->set();
}

std::uint32_t thread_pool::get_max() const { return max_threads.load(std::memory_order_relaxed); }

std::uint32_t thread_pool::get_min() const { return min_threads.load(std::memory_order_relaxed); }

void thread_pool::set_max(std::uint32_t value) { max_threads.store(value, std::memory_order_relaxed); }

void thread_pool::set_min(std::uint32_t value) { min_threads.store(value, std::memory_order_relaxed); }

std::uint32_t thread_pool::get_thread_count() const { return thread_count.load(std::memory_order_relaxed); }

std::uint32_t thread_pool::get_idle_count() const { return idle_count.load(std::memory_order_relaxed); }

bool thread_pool::is_initialised() const { return initialised.load(std::memory_order_acquire); }

std::uint32_t thread_pool::create_new_threads(std::uint32_t count, thread_list* list)
{
    const std::uint64_t max = max_threads.load(std::memory_order_relaxed);
    const std::uint64_t size = list->size();
    if (size >= max) return 0;
    if (count + size > max) count = static_cast<std::uint32_t>(max - size);
    std::uint32_t created = 0;
    for (; created < count; ++created) {
        pooled_thread* worker = new pooled_thread(this);
        worker->worker_thread->start(static_cast<void (*)(void*)>(&thread_pool::pooled_thread_proc), worker);
        if (!worker->worker_thread->is_running()) {
            // The thread did not start (already reported): a task handed to this worker
            // would never run, so it is not listed and the tasks wait for a later pass.
            delete worker;
            break;
        }
        worker->last_active_ms.store(tick_counter::get_current(), std::memory_order_relaxed);
        list->push_back(worker);
    }
    thread_count.fetch_add(created, std::memory_order_relaxed);
    return created;
}

void thread_pool::chek_time(thread_list* idle_threads)
{
    const std::size_t min = min_threads.load(std::memory_order_relaxed);
    if (idle_threads->size() <= min) return;
    std::size_t i = 0;
    while (i < idle_threads->size() && idle_threads->size() > min) {
        pooled_thread* worker = (*idle_threads)[i];
        // Compared in 32 bits, as the tick count wraps there on the host's side.
        const std::uint32_t now = static_cast<std::uint32_t>(tick_counter::get_current());
        const std::uint32_t last = static_cast<std::uint32_t>(worker->last_active_ms.load(std::memory_order_relaxed));
        if (static_cast<std::uint32_t>(now - last) > IDLE_LIMIT_MS) {
            worker->stopping.store(true, std::memory_order_release);
            worker->task_event->set();
            // An idle worker ends at once; joining it keeps its end ordered before its record is freed.
            worker->worker_thread->join();
            delete worker;
            thread_count.fetch_sub(1, std::memory_order_relaxed);
            idle_threads->erase(idle_threads->begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void thread_pool::clear(thread_list* idle_threads, thread_list* busy_threads)
{
    for (pooled_thread* worker : *busy_threads) idle_threads->push_back(worker);
    busy_threads->clear();
    pooled_thread* const destroyer = destroying_worker.load(std::memory_order_acquire);
    for (pooled_thread* worker : *idle_threads) {
        if (worker == destroyer) {
            worker->orphaned.store(true, std::memory_order_release);
            continue;
        }
        worker->stopping.store(true, std::memory_order_release);
        worker->task_event->set();
    }
    // Busy workers end after their current task; destroy waits for them so that the
    // pool may be deleted as soon as it returns.
    for (pooled_thread* worker : *idle_threads) {
        if (worker == destroyer) continue;
        worker->worker_thread->join();
        delete worker;
    }
    idle_threads->clear();
    thread_count.store(0, std::memory_order_relaxed);
    idle_count.store(0, std::memory_order_relaxed);
}

void thread_pool::take_back_finished(thread_list* busy_threads, thread_list* idle_threads)
{
    // In the order they sit in the busy list.
    for (auto it = busy_threads->begin(); it != busy_threads->end();) {
        pooled_thread* worker = *it;
        if (worker->idle.load(std::memory_order_acquire)) {
            worker->callback = nullptr;
            worker->context = nullptr;
            idle_threads->push_back(worker);
            it = busy_threads->erase(it);
        } else {
            ++it;
        }
    }
}

void thread_pool::main_thread_proc(void* pool) { static_cast<thread_pool*>(pool)->main_thread_proc(); }

void thread_pool::main_thread_proc()
{
    thread_list idle_threads;
    thread_list busy_threads;
    create_new_threads(min_threads.load(std::memory_order_relaxed), &idle_threads);
    idle_count.store(static_cast<std::uint32_t>(idle_threads.size()), std::memory_order_relaxed);

    while (!stopping.load(std::memory_order_acquire)) {
        if (wake_event->wait(DISPATCH_WAIT_MS)) wake_event->reset();
        // Woken by destroy: queued tasks are dropped, not handed to new workers.
        if (stopping.load(std::memory_order_acquire)) break;

        take_back_finished(&busy_threads, &idle_threads);

        {
            scoped_lock guard(pool_lock);
            while (!tasks->empty()) {
                // Busy workers do not count: a batch is made whenever none is idle. A
                // worker that finished during this pass is idle too; taking it back
                // first keeps a burst of short tasks from making a thread per task.
                if (idle_threads.empty()) take_back_finished(&busy_threads, &idle_threads);
                if (idle_threads.empty() && create_new_threads(BATCH_SIZE, &idle_threads) == 0) break;
                pooled_thread* worker = idle_threads.front();
                const pool_task& task = tasks->front();
                worker->callback = task.callback;
                worker->context = task.context;
                worker->idle.store(false, std::memory_order_release);
                worker->task_event->set();
                busy_threads.push_back(worker);
                idle_threads.pop_front();
                tasks->pop_front();
            }
        }

        chek_time(&idle_threads);
        idle_count.store(static_cast<std::uint32_t>(idle_threads.size()), std::memory_order_relaxed);
    }
    clear(&idle_threads, &busy_threads);
}

void thread_pool::pooled_thread_proc(void* worker) { pooled_thread_proc(static_cast<pooled_thread*>(worker)); }

void thread_pool::pooled_thread_proc(pooled_thread* worker)
{
    current_worker = worker;
    while (!worker->stopping.load(std::memory_order_acquire)) {
        if (worker->idle.load(std::memory_order_acquire)) {
            worker->task_event->wait();
            worker->task_event->reset();
            // Re-examine the flags: a set absorbed by the reset loses nothing.
            continue;
        }
        worker->callback(worker->context);
        if (worker->orphaned.load(std::memory_order_acquire)) {
            // The task destroyed this pool; the pool no longer knows this worker.
            current_worker = nullptr;
            delete worker;
            return;
        }
        worker->last_active_ms.store(tick_counter::get_current(), std::memory_order_relaxed);
        event* const wake = worker->pool->wake_event;
        worker->idle.store(true, std::memory_order_release);
        if (wake != nullptr) wake->set();
    }
    current_worker = nullptr;
}
