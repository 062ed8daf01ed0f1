#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "comm/dll_low_internal.h"
#include "support/testutil.h"

TEST(DllLow, SettingsHaveTheirDefaultsAfterLoad)
{
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        EXPECT_EQ(dll_YonApiTmoMsec[i], 100) << i;
        EXPECT_EQ(dll_AuxApiTmoMsec[i], 1000) << i;
        EXPECT_EQ(dll_RtCyclicDataMivo[i], 0x17) << i;
        EXPECT_EQ(dll_RtCyclicDataYon[i], 0x17) << i;
        EXPECT_EQ(dll_RtCyclicCtlMivo[i], 0x0F) << i;
        EXPECT_EQ(dll_RtCyclicCtlYon[i], 0x01) << i;
    }
    EXPECT_EQ(dll_LogMask, 0xFF);
    EXPECT_EQ(MIVO_SYSLOG_FLAG, 0);
    EXPECT_EQ(mivodll_pid, getpid());
}

// The library's globals are exported symbols, the inert log object too.
TEST(DllLow, LogObjectIsExported)
{
    void* self = dlopen("libmivo.so.2", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    const void* log = dlsym(self, "dll_Log");
    EXPECT_NE(log, nullptr);
    EXPECT_EQ(log, static_cast<const void*>(&dll_Log));
    EXPECT_STREQ(dll_Log.key(), "SharedLog");
    dlclose(self);
}

TEST(DllLow, ApiSemRefusesBadKindAndRowWithoutLocking)
{
    struct Case {
        int row, kind, want;
    } cases[] = {
        {0, 7, MIVO_E_INTERNAL},
        {0, -1, MIVO_E_INTERNAL},
        {-1, 6, MIVO_E_BADARGS},
        {256, 0, MIVO_E_BADARGS},
        {-1, 7, MIVO_E_INTERNAL},  // kind is checked first
        {255, 6, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        TApiSem sem(c.row, c.kind, 1);
        EXPECT_EQ(sem.error(), c.want) << c.row << "," << c.kind;
    }
    // Nothing stayed locked by the refused ones: another thread can take row 0 kind 6.
    std::thread t([] {
        EXPECT_EQ(pthread_mutex_trylock(&dll_ApiMutex[0][6]), 0);
        pthread_mutex_unlock(&dll_ApiMutex[0][6]);
    });
    t.join();
}

TEST(DllLow, ApiSemWithoutMutexOnLocksNothing)
{
    TApiSem sem(3, 4, 0);
    EXPECT_EQ(sem.error(), 0);
    std::thread t([] {
        EXPECT_EQ(pthread_mutex_trylock(&dll_ApiMutex[3][4]), 0);
        pthread_mutex_unlock(&dll_ApiMutex[3][4]);
    });
    t.join();
}

// The same thread nests the lock; another thread gets it only after both
// releases.
TEST(DllLow, RecursiveLockHeldUntilBothReleases)
{
    auto other_can_lock = [] {
        // Stays -1 unless the thread runs, and a successful trylock is undone on that same thread,
        // so the probe leaves the lock as it found it.
        int rc = -1;
        std::thread t([&] {
            rc = pthread_mutex_trylock(&dll_ApiMutex[3][4]);
            if (rc == 0)
                pthread_mutex_unlock(&dll_ApiMutex[3][4]);
        });
        t.join();
        return rc == 0;
    };

    {
        TApiSem outer(3, 4, 1);
        ASSERT_EQ(outer.error(), 0);
        {
            TApiSem inner(3, 4, 1);
            ASSERT_EQ(inner.error(), 0);
            EXPECT_FALSE(other_can_lock());
        }
        EXPECT_FALSE(other_can_lock());
    }
    EXPECT_TRUE(other_can_lock());
}

// The other thread is seen asleep on the held lock before the release; a lock
// that does not block lets it enter first.
TEST(DllLow, BlockedThreadProceedsAfterRelease)
{
    std::atomic<long> tid{0};
    std::atomic<bool> entered{false};
    std::thread t;
    {
        TApiSem held(5, 5, 1);
        t = std::thread([&] {
            tid = syscall(SYS_gettid);
            TApiSem sem(5, 5, 1);
            entered = true;
        });
        EXPECT_TRUE(mivotest::wait_until([&] {
            return entered.load() || (tid.load() != 0 && mivotest::thread_state(tid) == 'S');
        }));
        EXPECT_FALSE(entered.load());
    }
    t.join();
    EXPECT_TRUE(entered.load());
}
