// The shared mailbox between notification clients and the notification program: POSIX shared memory
// "/ZorfinSMMem:<channel>" guarded by the named semaphore "/ZorfinSMMut:<channel>", both owned by the program.
#pragma once

#include <plinth0/platform.h>

class KeyValues3;

// Header offsets from the start of the shared memory; all integers little-endian. Capacity and write offset count
// from byte ZNOTIFY_HEADER_BASE; a record is its number (8 bytes), its payload size n (8 bytes), then n bytes.
enum ZNotifyMailboxLayout_t
{
	ZNOTIFY_TOTAL_SIZE = 0,
	ZNOTIFY_HEADER_BASE = 4,
	ZNOTIFY_ACTIVE_VERSION = 4,
	ZNOTIFY_HIGHEST_CLIENT_VERSION = 8,
	ZNOTIFY_CAPACITY = 12,
	ZNOTIFY_WRITE_OFFSET = 20,
	ZNOTIFY_RECORD_COUNT = 28,
	ZNOTIFY_HEADER_END = 36,
	ZNOTIFY_RECORD_OVERHEAD = 16,
};

// The names of the two objects of a channel.
void ZNotifyMailboxNames(const char* channel, char* memoryName, int memorySize, char* mutexName, int mutexSize);

// One connection attempt; every attempt reopens the named objects.
class CZNotifyConnection
{
public:
	CZNotifyConnection() = default;
	~CZNotifyConnection() { Close(); }
	CZNotifyConnection(const CZNotifyConnection&) = delete;
	CZNotifyConnection& operator=(const CZNotifyConnection&) = delete;

	// Ready when the mailbox exists and its active protocol equals clientVersion; *newer (may be null) tells a
	// newer mailbox apart.
	bool Open(const char* channel, int32 clientVersion, bool* newer);
	// Encodes the message (binary KeyValues3, format generic) and posts it.
	bool Send(const KeyValues3& message);
	// Posts payload bytes, retrying a busy or full mailbox until the send time-out passes.
	bool SendPayload(const void* payload, uint64 size);
	void Close();

	bool IsReady() const { return m_nState == STATE_READY; }

	enum
	{
		STATE_NEW = 0,
		STATE_READY = 2,
	};
	double m_flSendTimeout = 2.0;
	// The handshake waits this long at most for the mailbox semaphore.
	double m_flHandshakeTimeout = 5.0;
	int32 m_nState = STATE_NEW;

private:
	void* m_pSemaphore = nullptr; // sem_t*
	uint8* m_pView = nullptr;
	uint64 m_nMappedSize = 0;
};
