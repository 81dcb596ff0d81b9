/*
 * Connects to a mailbox in POSIX shared memory, guarded by a named semaphore, and appends binary
 * KeyValues3 records to it. Open attaches to existing objects, checks their size and compares
 * protocol versions; only then does the state become ready and Send can append. The semaphore is
 * held for the version exchange and for each append, since other processes share the header. Close
 * releases the mapping and the semaphore and returns the object to its new state.
 */
#include <appframework/znotifymailbox.h>

#include <keyvalues3/kv3file.h>
#include <plinth0/plat_time.h>
#include <plinth0/threadid.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
template <class T> T ReadField(const uint8* view, int offset)
{
	// memcpy allows any offset: records follow payloads of arbitrary length, so their fields may
	// be unaligned.
	T value;
	std::memcpy(&value, view + offset, sizeof(T));
	return value;
}
template <class T> void WriteField(uint8* view, uint64 offset, T value)
{
	std::memcpy(view + offset, &value, sizeof(T));
}

sem_t* AsSemaphore(void* p)
{
	return static_cast<sem_t*>(p);
}

bool WaitWithLimit(sem_t* semaphore, double seconds)
{
	// sem_timedwait takes an absolute realtime deadline, so a wait restarted after a signal does
	// not extend the limit.
	timespec deadline;
	clock_gettime(CLOCK_REALTIME, &deadline);
	const double whole = std::floor(seconds);
	deadline.tv_sec += time_t(whole);
	deadline.tv_nsec += long((seconds - whole) * 1e9);
	// tv_nsec must stay below one second or the wait fails with EINVAL: 0.6 s added to 0.7 s
	// becomes 1 s and 300000000 ns.
	if (deadline.tv_nsec >= 1000000000L)
	{
		deadline.tv_sec += 1;
		deadline.tv_nsec -= 1000000000L;
	}
	for (;;)
	{
		if (sem_timedwait(semaphore, &deadline) == 0)
			return true;
		if (errno != EINTR)
			return false;
	}
}
} // namespace

void ZNotifyMailboxNames(const char* channel, char* memoryName, int memorySize, char* mutexName, int mutexSize)
{
	// POSIX names are one component after a leading '/'.
	std::snprintf(memoryName, std::size_t(memorySize), "/ZorfinSMMem:%s", channel ? channel : "");
	std::snprintf(mutexName, std::size_t(mutexSize), "/ZorfinSMMut:%s", channel ? channel : "");
}

bool CZNotifyConnection::Open(const char* channel, int32 clientVersion, bool* newer)
{
	// Drops any earlier connection, so an object can be opened again.
	Close();
	if (newer)
		*newer = false;
	char memoryName[256], mutexName[256];
	ZNotifyMailboxNames(channel, memoryName, sizeof(memoryName), mutexName, sizeof(mutexName));

	// No O_CREAT: a missing mailbox is a failure here, which the sender takes as a sign that the
	// program must be started.
	sem_t* semaphore = sem_open(mutexName, 0);
	if (semaphore == SEM_FAILED)
		return false;
	m_pSemaphore = semaphore;

	const int fd = shm_open(memoryName, O_RDWR, 0);
	if (fd < 0)
	{
		Close();
		return false;
	}
	struct stat info;
	bool mapped = false;
	if (fstat(fd, &info) == 0 && info.st_size >= ZNOTIFY_HEADER_END)
	{
		// Maps just enough to learn the claimed total size, then maps the whole region with that
		// size.
		void* head = mmap(nullptr, 4, PROT_READ, MAP_SHARED, fd, 0);
		if (head != MAP_FAILED)
		{
			const uint32 total = ReadField<uint32>(static_cast<const uint8*>(head), ZNOTIFY_TOTAL_SIZE);
			munmap(head, 4);
			// The size the header claims must fit the object, or writes would land outside it.
			if (total >= uint32(ZNOTIFY_HEADER_END) && uint64(total) <= uint64(info.st_size))
			{
				void* view = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
				if (view != MAP_FAILED)
				{
					m_pView = static_cast<uint8*>(view);
					m_nMappedSize = total;
					mapped = true;
				}
			}
		}
	}
	// The mapping stays valid after its descriptor is closed.
	close(fd);
	if (!mapped || !WaitWithLimit(semaphore, m_flHandshakeTimeout))
	{
		Close();
		return false;
	}
	// Only ever raised, and done before the version comparison, so the receiver can see that a
	// newer client called even when this one is refused.
	if (ReadField<uint32>(m_pView, ZNOTIFY_HIGHEST_CLIENT_VERSION) < uint32(clientVersion))
		WriteField<uint32>(m_pView, ZNOTIFY_HIGHEST_CLIENT_VERSION, uint32(clientVersion));
	const uint32 active = ReadField<uint32>(m_pView, ZNOTIFY_ACTIVE_VERSION);
	const bool ready = active == uint32(clientVersion);
	if (ready)
		m_nState = STATE_READY;
	else if (newer)
		*newer = uint32(clientVersion) < active;
	sem_post(semaphore);
	// Close comes after sem_post because it closes the semaphore handle.
	if (!ready)
		Close();
	return ready;
}

bool CZNotifyConnection::Send(const KeyValues3& message)
{
	CUtlBuffer encoded;
	CUtlString error;
	if (!SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &message, &error, &encoded))
		return false;
	return SendPayload(encoded.Base(), uint64(encoded.TellMaxPut()));
}

bool CZNotifyConnection::SendPayload(const void* payload, uint64 size)
{
	if (m_nState != STATE_READY)
		return false;
	// Offsets and capacity in the header count from ZNOTIFY_HEADER_BASE, not from the start of the
	// mapping.
	const uint64 usable = m_nMappedSize - ZNOTIFY_HEADER_BASE;
	const double deadline = Plat_FloatTime() + m_flSendTimeout;
	for (;;)
	{
		// Polls instead of blocking, so the deadline below also covers a semaphore that another
		// process keeps.
		if (m_pView && m_pSemaphore && sem_trywait(AsSemaphore(m_pSemaphore)) == 0)
		{
			const uint64 capacity = ReadField<uint64>(m_pView, ZNOTIFY_CAPACITY);
			const uint64 writeOffset = ReadField<uint64>(m_pView, ZNOTIFY_WRITE_OFFSET);
			const uint64 count = ReadField<uint64>(m_pView, ZNOTIFY_RECORD_COUNT);
			// Capacity and offset come from another process: a record never goes outside the mapping or over
			// the header.
			const bool sane = capacity <= usable && writeOffset >= uint64(ZNOTIFY_HEADER_END - ZNOTIFY_HEADER_BASE) &&
			                  writeOffset <= capacity;
			// The order of tests keeps the unsigned subtractions from wrapping. With capacity 1000
			// and offset 900, payload and record overhead together must fit in 100 bytes.
			if (sane && size <= capacity - writeOffset && capacity - writeOffset - size >= ZNOTIFY_RECORD_OVERHEAD)
			{
				uint8* record = m_pView + ZNOTIFY_HEADER_BASE + writeOffset;
				WriteField<uint64>(record, 0, count);
				WriteField<uint64>(record, 8, size);
				if (size > 0)
					std::memcpy(record + ZNOTIFY_RECORD_OVERHEAD, payload, std::size_t(size));
				// Offset and count move only after the record is complete, and still under the
				// semaphore, so a reader that takes it never finds a half-written record.
				WriteField<uint64>(m_pView, ZNOTIFY_WRITE_OFFSET, writeOffset + size + ZNOTIFY_RECORD_OVERHEAD);
				WriteField<uint64>(m_pView, ZNOTIFY_RECORD_COUNT, count + 1);
				sem_post(AsSemaphore(m_pSemaphore));
				return true;
			}
			// A full mailbox must be released before sleeping, or the receiver could not drain it.
			sem_post(AsSemaphore(m_pSemaphore));
		}
		// Tested after the attempt, so at least one try is made even with a zero timeout.
		if (Plat_FloatTime() > deadline)
			return false;
		// The random 50 to 100 ms pause keeps competing senders from retrying in step.
		ThreadSleep(50 + RandomInt(0, 50));
	}
}

// Can be called repeatedly and on a half-opened object, as Open does on its failure paths.
void CZNotifyConnection::Close()
{
	if (m_pView)
		munmap(m_pView, m_nMappedSize);
	m_pView = nullptr;
	m_nMappedSize = 0;
	if (m_pSemaphore)
		sem_close(AsSemaphore(m_pSemaphore));
	m_pSemaphore = nullptr;
	m_nState = STATE_NEW;
}
