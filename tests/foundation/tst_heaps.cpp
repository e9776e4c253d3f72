// Threads allocate from heaps of their own until the program says they share (the window's start
// runs its loader, font lists and store beside the GUI thread, each allocating at once); from
// then on a new thread takes one of the heaps already made.
#include "foundation/freed_memory.h"

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

using namespace quillora;

namespace {

// The heaps glibc has made so far, as malloc_info() lists them.
int heapCount()
{
    char *text = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

// `threads` threads, all alive at once, each holding a block while the heaps are counted.
int heapCountWhileThreadsAllocate(int threads)
{
    std::latch allocated(threads);
    std::latch counted(1);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&] {
            void *block = std::malloc(256);
            allocated.count_down();
            counted.wait();
            std::free(block);
        });
    }
    allocated.wait();
    const int count = heapCount();
    counted.count_down();
    for (std::thread &thread : running)
        thread.join();
    return count;
}

} // namespace

class TstHeaps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threadsOwnHeapsUntilTheyShare();
};

void TstHeaps::threadsOwnHeapsUntilTheyShare()
{
#ifndef __GLIBC__
    QSKIP("the heaps are glibc's");
#else
    keepHeapThresholds();
    const int before = heapCount();
    QVERIFY(before >= 1);
    // Three threads at once, each on a heap of its own.
    const int started = heapCountWhileThreadsAllocate(3);
    QCOMPARE(started, before + 3);

    shareHeapsFromNowOn();
    // Twice as many at once: the heaps the first ones left are taken again, and no more are made.
    QCOMPARE(heapCountWhileThreadsAllocate(6), started);
#endif
}

QTEST_APPLESS_MAIN(TstHeaps)
#include "tst_heaps.moc"
