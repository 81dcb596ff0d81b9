/*
 * Tests the mutexes, events, multi-wait, thread ids and the lock shared between processes.
 * Ownership is per thread and re-entrant, so exclusion is probed from a short-lived second thread
 * that is joined before its result is read. The lock tests for processes first point
 * XDG_RUNTIME_DIR at a new folder, since the lock file's path is derived from it when the mutex is
 * built. One of them forks a child and uses two pipes to fix the order in which the processes act.
 */
#include <plinth0/threadtools.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(ThreadMutex, RecursiveAndExclusive)
{
	CThreadMutex mutex("test");
	EXPECT_STREQ(mutex.GetName(), "test");
	const int lockLine = __LINE__ + 1;
	mutex.Lock(__FILE__, lockLine);
	mutex.Lock();
	EXPECT_TRUE(mutex.IsOwnedByCurrentThread());
	EXPECT_EQ(mutex.GetDepth(), 2);
	EXPECT_EQ(mutex.GetLockLine(), lockLine) << "the outermost lock is the one remembered";
	// Starts as the opposite of the expected answer, so the check can't pass unless the other
	// thread really stored a result.
	bool otherGotIt = true;
	std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
	EXPECT_FALSE(otherGotIt);
	mutex.Unlock();
	mutex.Unlock();
	EXPECT_FALSE(mutex.IsOwnedByCurrentThread());
	std::thread(
	    [&]
	    {
		    // A successful TryLock is undone on the same thread, because the lock belongs to the
		    // thread that took it and that thread is about to end.
		    otherGotIt = mutex.TryLock();
		    if (otherGotIt)
			    mutex.Unlock();
	    })
	    .join();
	EXPECT_TRUE(otherGotIt);
}

template <typename MUTEX> void CountUnderLock()
{
	MUTEX mutex;
	// A plain long on purpose: the mutex is all that prevents lost increments. Four threads adding
	// 20000 each must give exactly 80000.
	long counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back(
		    [&]
		    {
			    for (int i = 0; i < 20000; ++i)
			    {
				    mutex.Lock();
				    mutex.Lock(); // re-entrant for the owner
				    ++counter;
				    mutex.Unlock();
				    mutex.Unlock();
			    }
		    });
	for (std::thread& th : threads)
		th.join();
	EXPECT_EQ(counter, 80000);
}

TEST(ThreadMutex, MutualExclusionUnderContention)
{
	CountUnderLock<CThreadMutex>();
	CountUnderLock<CThreadSpinMutex>();
	CountUnderLock<CThreadFastMutex>();
}

TEST(ThreadSpinMutex, OwnerReentersOthersWait)
{
	CThreadSpinMutex mutex;
	ASSERT_TRUE(mutex.TryLock());
	EXPECT_TRUE(mutex.TryLock());
	bool other = true;
	std::thread([&] { other = mutex.TryLock(); }).join();
	EXPECT_FALSE(other);
	// Two successful TryLocks need two Unlocks; after this first one the other thread must still
	// be refused.
	mutex.Unlock();
	std::thread([&] { other = mutex.TryLock(); }).join();
	EXPECT_FALSE(other) << "still held once";
	mutex.Unlock();
	EXPECT_FALSE(mutex.IsOwnedByCurrentThread());
}

TEST(ThreadEvent, AutoResetIsConsumedManualStaysSet)
{
	CThreadEvent autoEvent;
	EXPECT_FALSE(autoEvent.Wait(0));
	autoEvent.Set();
	// Check only looks: the Wait(0) after it still finds the event set and is the call that
	// consumes it.
	EXPECT_TRUE(autoEvent.Check());
	EXPECT_TRUE(autoEvent.Wait(0));
	EXPECT_FALSE(autoEvent.Wait(0)) << "consumed by the first wait";

	CThreadEvent manual(true);
	manual.Set();
	EXPECT_TRUE(manual.Wait(0));
	EXPECT_TRUE(manual.Wait(0));
	manual.Reset();
	EXPECT_FALSE(manual.Wait(10));
}

TEST(ThreadEvent, WakesAWaitingThread)
{
	CThreadEvent event;
	std::atomic<bool> woke{false};
	std::thread waiter([&] { woke = event.Wait(-1); });
	// Gives the waiter time to block first. If Set came earlier the event would simply stay set,
	// so the result doesn't depend on this timing.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	event.Set();
	waiter.join();
	EXPECT_TRUE(woke);
}

TEST(ThreadMultiWait, AnyAndAll)
{
	CThreadMultiWaitEvent a, b, c(true);
	CThreadEvent* events[] = {&a, &b, &c};
	// Waiting for any event returns the index of the one that was set (b is 1, c is 2), and -1
	// when none is set in time.
	EXPECT_EQ(ThreadMultiWait(events, 3, false, 0), -1);
	b.Set();
	EXPECT_EQ(ThreadMultiWait(events, 3, false, 0), 1);
	EXPECT_FALSE(b.Check()) << "auto-reset event consumed";
	c.Set();
	EXPECT_EQ(ThreadMultiWait(events, 3, false, 0), 2);
	EXPECT_TRUE(c.Check()) << "manual-reset event stays set";

	EXPECT_EQ(ThreadMultiWait(events, 3, true, 10), -1) << "a and b are not set";
	std::thread setter(
	    [&]
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(20));
		    a.Set();
		    b.Set();
	    });
	// Waiting for all returns 0 on success. It consumes the auto-reset a and b, while c has been
	// set since before the thread started.
	EXPECT_EQ(ThreadMultiWait(events, 3, true, -1), 0);
	setter.join();
	EXPECT_FALSE(a.Check());
	EXPECT_FALSE(b.Check());
	EXPECT_EQ(ThreadMultiWait(nullptr, 3, false, 0), -1);
	EXPECT_EQ(ThreadMultiWait(events, 0, false, 0), -1);
}

TEST(ThreadIds, CurrentIdsAndMainThread)
{
	const ThreadId_t self = ThreadGetCurrentId();
	EXPECT_EQ(self, static_cast<ThreadId_t>(gettid()));
	EXPECT_EQ(Plat_GetCurrentProcessId(), getpid());
	ThreadId_t other = 0;
	bool otherIsMain = true;
	// Makes this thread the main one, so that the second thread below has something to be compared
	// with and must answer false.
	DeclareCurrentThreadIsMainThread();
	std::thread(
	    [&]
	    {
		    other = ThreadGetCurrentId();
		    otherIsMain = ThreadInMainThread();
	    })
	    .join();
	EXPECT_NE(other, self);
	EXPECT_FALSE(otherIsMain);
	EXPECT_TRUE(ThreadInMainThread());
	EXPECT_EQ(ThreadGetMainThreadId(), self);
}

namespace
{
// A private runtime folder, so the lock files of the test never meet anyone else's.
struct ScopedRuntimeDir
{
	std::string m_Folder;
	std::string m_Saved;
	// Tells a variable that was unset from one set to an empty string, which look alike in
	// m_Saved; the destructor needs this to choose between unsetenv and setenv.
	bool m_bHadValue;
	ScopedRuntimeDir()
	{
		// A writable array, because mkdtemp replaces the six X characters in place.
		char pattern[] = "/tmp/plinth0_lockXXXXXX";
		m_Folder = mkdtemp(pattern);
		const char* old = std::getenv("XDG_RUNTIME_DIR");
		m_bHadValue = old != nullptr;
		m_Saved = old ? old : "";
		setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
	}
	~ScopedRuntimeDir()
	{
		if (m_bHadValue)
			setenv("XDG_RUNTIME_DIR", m_Saved.c_str(), 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
	}
};
} // namespace

TEST(CrossProcessMutex, LockFileNameAndMode)
{
	ScopedRuntimeDir dir;
	CThreadCrossProcessMutex mutex("/AssetSystemSuspendFileChanges", true);
	ASSERT_TRUE(mutex.IsValid());
	// The leading slash of the name is dropped, and the rest goes between "plinth0-" and ".lock".
	EXPECT_EQ(std::string(mutex.GetLockFilePath()), dir.m_Folder + "/plinth0-AssetSystemSuspendFileChanges.lock");
	struct stat st;
	ASSERT_EQ(stat(mutex.GetLockFilePath(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// Without a runtime folder the path falls back to /tmp, which users share, so the user id is
	// added to the name: for user 1000 it ends in "-1000.lock". The destructor of dir restores the
	// variable afterwards.
	unsetenv("XDG_RUNTIME_DIR");
	CThreadCrossProcessMutex fallback("/plinth0_test_fallback");
	EXPECT_EQ(std::string(fallback.GetLockFilePath()),
	          "/tmp/plinth0-plinth0_test_fallback-" + std::to_string(getuid()) + ".lock");
}

TEST(CrossProcessMutex, PathTooLongForTheBufferIsRefusedNotCut)
{
	ScopedRuntimeDir dir;
	// A cut path would be the lock of another name (every name sharing the first characters).
	const std::string name(MAX_PATH, 'n');
	// The name alone has MAX_PATH characters, so with the folder and prefix added it can't fit.
	CThreadCrossProcessMutex mutex(name.c_str());
	EXPECT_FALSE(mutex.IsValid());
	EXPECT_FALSE(mutex.TryLock(0));
	DIR* folder = opendir(dir.m_Folder.c_str());
	ASSERT_NE(folder, nullptr);
	int files = 0;
	while (const dirent* entry = readdir(folder))
		files += entry->d_name[0] != '.';
	closedir(folder);
	EXPECT_EQ(files, 0) << "no lock file of a cut name is made";
}

TEST(CrossProcessMutex, RefusesToFollowASymbolicLink)
{
	ScopedRuntimeDir dir;
	const std::string target = dir.m_Folder + "/target";
	// Puts a link exactly where the name "planted" maps to. Its target doesn't exist, so opening
	// through the link with creation would make the file that the last check looks for.
	ASSERT_EQ(symlink(target.c_str(), (dir.m_Folder + "/plinth0-planted.lock").c_str()), 0);
	CThreadCrossProcessMutex mutex("planted");
	EXPECT_FALSE(mutex.IsValid());
	EXPECT_FALSE(mutex.TryLock(0));
	struct stat st;
	EXPECT_NE(stat(target.c_str(), &st), 0) << "the link target must not be created";
}

TEST(CrossProcessMutex, HeldByOneProcessRefusedToAnother)
{
	ScopedRuntimeDir dir;
	int toParent[2], toChild[2];
	ASSERT_EQ(pipe(toParent), 0);
	ASSERT_EQ(pipe(toChild), 0);
	// The child takes the lock and reports 'L' through toParent, then waits on toChild. The parent
	// tries the lock only after reading that letter, so its refusals can't come from being early.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		CThreadCrossProcessMutex mutex("/CrossTest");
		const char ok = mutex.TryLock(1000) ? 'L' : 'F';
		(void)!write(toParent[1], &ok, 1);
		char go;
		(void)!read(toChild[0], &go, 1); // hold the lock until the parent has tried
		// Ends the child at once; returning would carry on with the rest of the tests in a second
		// process and run the destructors of the copied objects.
		_exit(0);                        // the kernel releases the lock with the process
	}
	char state = 0;
	ASSERT_EQ(read(toParent[0], &state, 1), 1);
	ASSERT_EQ(state, 'L');

	CThreadCrossProcessMutex mutex("/CrossTest");
	EXPECT_FALSE(mutex.TryLock(0));
	EXPECT_FALSE(mutex.TryLock(50));
	(void)!write(toChild[1], "g", 1);
	int status = 0;
	waitpid(child, &status, 0);
	EXPECT_TRUE(mutex.TryLock(2000));
	EXPECT_TRUE(mutex.TryLock(0)) << "re-entrant inside the process";
	mutex.Unlock();
	// Still held once: another thread of this process is refused too.
	bool other = true;
	std::thread([&] { other = mutex.TryLock(0); }).join();
	EXPECT_FALSE(other);
	mutex.Unlock();
	std::thread(
	    [&]
	    {
		    other = mutex.TryLock(0);
		    if (other)
			    mutex.Unlock();
	    })
	    .join();
	EXPECT_TRUE(other);
	for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
		close(fd);
}
