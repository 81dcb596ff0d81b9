/*
 * Tests the path of a notification from message to key-value table, to binary bytes, to a record
 * in a shared memory mailbox that another process reads. CTestMailbox plays the receiving program:
 * it creates the shared memory and the semaphore, writes the header, and lets the tests inspect or
 * damage raw bytes. A connection must open and pass the version handshake before it can append
 * records, and the semaphore is held around that work and given back on failure too. The send
 * tests compare the exact log text, which tells the outcomes apart.
 */
#include <appframework/interfaces.h>
#include <appframework/znotify.h>
#include <appframework/znotifymailbox.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/processutils.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using testsupport::CLogCapture;

// The notification program's side of a mailbox, as a test fixture: creates the named objects and lays out the
// header (usable area from byte 4, records from write offset 32).
class CTestMailbox
{
public:
	// Any failure on the way leaves m_pView null, which IsValid reports, so tests assert IsValid
	// before they touch the memory.
	CTestMailbox(const char* tag, uint32 totalSize, uint32 activeVersion)
	{
		// The process id keeps test runs at the same time from sharing a mailbox, and the tag does
		// the same for mailboxes within one run.
		m_Channel = std::string("q1iTest") + tag + std::to_string(getpid());
		char memoryName[256], mutexName[256];
		ZNotifyMailboxNames(m_Channel.c_str(), memoryName, sizeof(memoryName), mutexName, sizeof(mutexName));
		m_MemoryName = memoryName;
		m_MutexName = mutexName;
		// Objects left by an earlier run that ended abruptly would make the exclusive creation
		// below fail, so the names are removed first.
		shm_unlink(memoryName);
		sem_unlink(mutexName);
		// A starting value of 1 makes the semaphore a lock with one holder at a time.
		m_pSemaphore = sem_open(mutexName, O_CREAT | O_EXCL, 0600, 1);
		const int fd = shm_open(memoryName, O_CREAT | O_EXCL | O_RDWR, 0600);
		if (m_pSemaphore == SEM_FAILED || fd < 0 || ftruncate(fd, totalSize) != 0)
			return;
		void* view = mmap(nullptr, totalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
		// The mapping stays valid after its descriptor is closed.
		close(fd);
		if (view == MAP_FAILED)
			return;
		m_pView = static_cast<uint8*>(view);
		m_nSize = totalSize;
		Put<uint32>(0, totalSize);
		Put<uint32>(4, activeVersion);
		Put<uint32>(8, 0);
		// Capacity and write offset count from byte 4, after the size field. With 4096 bytes in
		// total the capacity is 4092, and write offset 32 means byte 36, where the header ends.
		Put<uint64>(12, totalSize - 4); // capacity
		Put<uint64>(20, 32);            // write offset
		Put<uint64>(28, 0);             // record count
	}
	~CTestMailbox()
	{
		if (m_pView)
			munmap(m_pView, m_nSize);
		if (m_pSemaphore != SEM_FAILED)
			sem_close(m_pSemaphore);
		// Removing the names makes the objects disappear once the last process has let go of them.
		// Without this they would outlive the test program.
		shm_unlink(m_MemoryName.c_str());
		sem_unlink(m_MutexName.c_str());
	}
	bool IsValid() const { return m_pView != nullptr; }
	// Copies bytes instead of casting the address, because the 64-bit header fields sit at 12, 20
	// and 28, which are not multiples of 8.
	template <class T> void Put(uint64 at, T value) { std::memcpy(m_pView + at, &value, sizeof(T)); }
	template <class T> T Get(uint64 at) const
	{
		T value;
		std::memcpy(&value, m_pView + at, sizeof(T));
		return value;
	}

	std::string m_Channel;
	std::string m_MemoryName;
	std::string m_MutexName;
	sem_t* m_pSemaphore = SEM_FAILED;
	uint8* m_pView = nullptr;
	uint32 m_nSize = 0;
};

// Fills all 15 fields, so a field lost on the way shows up when the messages are compared.
ZNotifyMessage FullMessage()
{
	ZNotifyMessage m;
	m.m_Group = "ZData:weapons.vdata";
	m.m_nPriority = ZNOTIFY_PRIORITY_LOUD;
	m.m_nLifespan = ZNOTIFY_LIFESPAN_PROCESS;
	m.m_GroupTitle = "weapons.vdata";
	m.m_bClearGroup = true;
	m.m_bEndGroup = false;
	m.m_bEndAsInfo = true;
	m.m_bWaitingGroup = true;
	// Above 2147483647, the largest signed 32-bit value, so storing it as a signed number would be
	// noticed.
	m.m_nMonitorPid = 4000000000u;
	m.m_Message = "weapons.vdata: Cast of 2.5 loses value information (returning 2)";
	m.m_nType = ZNOTIFY_TYPE_WARN;
	m.m_SourceFile = "scripts/weapons.vdata";
	m.m_SourceFileSearchPath = "CONTENT";
	m.m_nSourceLine = 12;
	m.m_nSourceColumn = 7;
	return m;
}

// Compares field by field, strings by their text. A field added to the message must be added here
// and in FullMessage, or its loss would go unseen.
void ExpectSameMessage(const ZNotifyMessage& a, const ZNotifyMessage& b)
{
	EXPECT_STREQ(a.m_Group.Get(), b.m_Group.Get());
	EXPECT_EQ(a.m_nPriority, b.m_nPriority);
	EXPECT_EQ(a.m_nLifespan, b.m_nLifespan);
	EXPECT_STREQ(a.m_GroupTitle.Get(), b.m_GroupTitle.Get());
	EXPECT_EQ(a.m_bClearGroup, b.m_bClearGroup);
	EXPECT_EQ(a.m_bEndGroup, b.m_bEndGroup);
	EXPECT_EQ(a.m_bEndAsInfo, b.m_bEndAsInfo);
	EXPECT_EQ(a.m_bWaitingGroup, b.m_bWaitingGroup);
	EXPECT_EQ(a.m_nMonitorPid, b.m_nMonitorPid);
	EXPECT_STREQ(a.m_Message.Get(), b.m_Message.Get());
	EXPECT_EQ(a.m_nType, b.m_nType);
	EXPECT_STREQ(a.m_SourceFile.Get(), b.m_SourceFile.Get());
	EXPECT_STREQ(a.m_SourceFileSearchPath.Get(), b.m_SourceFileSearchPath.Get());
	EXPECT_EQ(a.m_nSourceLine, b.m_nSourceLine);
	EXPECT_EQ(a.m_nSourceColumn, b.m_nSourceColumn);
}
} // namespace

TEST(ZNotifyMessage, WireTableMembersTypesAndOrder)
{
	KeyValues3 table;
	ASSERT_TRUE(SaveZNotifyMessage(FullMessage(), &table));
	// The position of a member is part of the check, not just its presence. This is the order in
	// the table, which differs from the order in which FullMessage sets the fields.
	const char* order[] = {"group",
	                       "group_title",
	                       "clear_group",
	                       "end_group",
	                       "end_as_info",
	                       "lifespan",
	                       "waiting_group",
	                       "priority",
	                       "monitor_pid",
	                       "message",
	                       "type",
	                       "source_file",
	                       "source_file_searchpath",
	                       "source_line",
	                       "source_column"};
	// Stops the test on a wrong count, so that the loop below does not ask for members that are
	// not there.
	ASSERT_EQ(table.GetMemberCount(), 15);
	for (int i = 0; i < 15; ++i)
		EXPECT_STREQ(table.GetMemberNameText(i), order[i]) << i;

	auto member = [&](const char* name) { return table.FindMemberNoHint(KV3MemberName_t(name)); };
	EXPECT_EQ(member("group")->GetSubType(), KV3_SUBTYPE_STRING);
	EXPECT_EQ(member("clear_group")->GetType(), KV3_TYPE_BOOL);
	EXPECT_EQ(member("clear_group")->GetSubType(), KV3_SUBTYPE_BOOL8);
	// Enumerators inside their range are stored as names, not numbers.
	EXPECT_STREQ(member("lifespan")->GetString(), "process");
	EXPECT_STREQ(member("priority")->GetString(), "loud");
	EXPECT_STREQ(member("type")->GetString(), "warn");
	EXPECT_EQ(member("monitor_pid")->GetType(), KV3_TYPE_UINT);
	EXPECT_EQ(member("monitor_pid")->GetSubType(), KV3_SUBTYPE_UINT32);
	EXPECT_EQ(member("monitor_pid")->GetUInt64(), 4000000000u);
	EXPECT_EQ(member("source_line")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(member("source_line")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(member("source_column")->GetInt(), 7);
}

TEST(ZNotifyMessage, EnumeratorsOutsideTheRangeAreNumbers)
{
	ZNotifyMessage m;
	// Each value lies outside its list of names: lifespan names, for example, end at 3, so 4 has
	// none. Such values are written as 32-bit integers and must come back unchanged.
	m.m_nPriority = 7;
	m.m_nType = -1;
	m.m_nLifespan = 4;
	KeyValues3 table;
	ASSERT_TRUE(SaveZNotifyMessage(m, &table));
	for (const char* name : {"priority", "type", "lifespan"})
	{
		const KeyValues3* v = table.FindMemberNoHint(KV3MemberName_t(name));
		EXPECT_EQ(v->GetType(), KV3_TYPE_INT) << name;
		EXPECT_EQ(v->GetSubType(), KV3_SUBTYPE_INT32) << name;
	}
	EXPECT_EQ(table.FindMemberNoHint(KV3MemberName_t("priority"))->GetInt(), 7);
	ZNotifyMessage back;
	ASSERT_TRUE(LoadZNotifyMessage(table, &back));
	EXPECT_EQ(back.m_nPriority, 7);
	EXPECT_EQ(back.m_nType, -1);
	EXPECT_EQ(back.m_nLifespan, 4);

	EXPECT_STREQ(ZNotifyPriorityDescription(1), "Hide unless error/warning occurs");
	EXPECT_STREQ(ZNotifyTypeName(2), "error");
	EXPECT_STREQ(ZNotifyLifespanName(3), "forever");
	EXPECT_EQ(ZNotifyLifespanName(4), nullptr);
}

TEST(ZNotifyMessage, BinaryFormSavedAndReadBack)
{
	const ZNotifyMessage original = FullMessage();
	KeyValues3 table;
	ASSERT_TRUE(SaveZNotifyMessage(original, &table));
	CUtlBuffer encoded;
	CUtlString error;
	// Goes through real encoded bytes, so the test covers what the binary form keeps of types and
	// values, beyond what the in-memory table holds.
	ASSERT_TRUE(SaveKV3(g_KV3Encoding_Binary, g_KV3Format_Generic, &table, &error, &encoded)) << error.Get();
	KeyValues3 decoded;
	KV3FileInfo_t info;
	ASSERT_TRUE(LoadKV3(&decoded, &error, encoded.Base(), encoded.TellMaxPut(), "notify", &info)) << error.Get();
	EXPECT_TRUE(info.m_bBinary);
	EXPECT_STREQ(info.m_szFormatName, "generic");
	ZNotifyMessage back;
	ASSERT_TRUE(LoadZNotifyMessage(decoded, &back));
	ExpectSameMessage(original, back);

	// A value that is not a table is refused.
	KeyValues3 notTable(KV3_TYPE_STRING);
	EXPECT_FALSE(LoadZNotifyMessage(notTable, &back));
}

TEST(ZNotifyMailbox, RecordPostedFromAnotherProcess)
{
	CTestMailbox box("fork", 4096, ZNOTIFY_CLIENT_PROTOCOL_VERSION);
	ASSERT_TRUE(box.IsValid());
	// The child maps the mailbox by name as a separate program would, while the parent keeps the
	// fixture and checks the bytes.
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		KeyValues3 table;
		CZNotifyConnection connection;
		// Starts as true so that Open has to clear it for the child to succeed.
		bool newer = true;
		const bool ok = SaveZNotifyMessage(FullMessage(), &table) &&
		                connection.Open(box.m_Channel.c_str(), ZNOTIFY_CLIENT_PROTOCOL_VERSION, &newer) && !newer &&
		                connection.Send(table) && connection.Send(table);
		// Leaves without running destructors. A normal return would run the fixture's destructor
		// in the child and remove the names, and would carry on with the parent's tests.
		_exit(ok ? 0 : 1);
	}
	int status = 0;
	// The parent reads the mailbox after the child has ended, so both records are complete by
	// then.
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	EXPECT_EQ(box.Get<uint32>(8), 1u); // highest client version seen
	ASSERT_EQ(box.Get<uint64>(28), 2u);
	// First record at byte 4 + 32.
	EXPECT_EQ(box.Get<uint64>(36), 0u);
	// A record is a 64-bit number, a 64-bit payload size and then the payload. The first one
	// starts at byte 36, so its size is at 44 and its payload at 52.
	const uint64 size = box.Get<uint64>(44);
	ASSERT_GT(size, 0u);
	// The size is used below to compute addresses, so it is bounded before anything is read
	// through it.
	ASSERT_LT(size, 4000u);
	// With a payload of 400 bytes, for example, each record takes 416. The write offset ends at 32
	// + 832 = 864, and the second record starts at byte 36 + 416 = 452.
	EXPECT_EQ(box.Get<uint64>(20), 32 + 2 * (size + 16));
	// Second record right after, numbered 1.
	EXPECT_EQ(box.Get<uint64>(36 + 16 + size), 1u);

	KeyValues3 decoded;
	CUtlString error;
	ASSERT_TRUE(LoadKV3(&decoded, &error, box.m_pView + 52, int(size), "mailbox")) << error.Get();
	ZNotifyMessage back;
	ASSERT_TRUE(LoadZNotifyMessage(decoded, &back));
	ExpectSameMessage(FullMessage(), back);
}

TEST(ZNotifyMailbox, CapacityIsPayloadPlusSixteen)
{
	// 100 free bytes: 32 + 100 = capacity.
	CTestMailbox box("cap", 4096, ZNOTIFY_CLIENT_PROTOCOL_VERSION);
	ASSERT_TRUE(box.IsValid());
	box.Put<uint64>(12, 132);
	CZNotifyConnection connection;
	// Shortens the wait for the sends that are expected to fail.
	connection.m_flSendTimeout = 0.05;
	ASSERT_TRUE(connection.Open(box.m_Channel.c_str(), ZNOTIFY_CLIENT_PROTOCOL_VERSION, nullptr));
	std::vector<uint8> payload(85, 0xAB);
	// 85 + 16 = 101 bytes do not fit in the 100 that are free, so the record is refused whole and
	// the count stays 0.
	EXPECT_FALSE(connection.SendPayload(payload.data(), 85));
	EXPECT_EQ(box.Get<uint64>(28), 0u);
	// 84 + 16 = 100 fills the space exactly, and the write offset ends equal to the capacity, 132.
	EXPECT_TRUE(connection.SendPayload(payload.data(), 84));
	EXPECT_EQ(box.Get<uint64>(20), 132u);
	EXPECT_EQ(box.Get<uint64>(28), 1u);
	// The last payload byte is at 135, just before the limit at 4 + 132 = 136.
	EXPECT_EQ(box.Get<uint8>(52 + 83), 0xAB);
	// A capacity past the mapping is not believed.
	box.Put<uint64>(12, 1u << 20);
	// Even a small payload is refused when the header claims 1048576 bytes in a mapping of 4096.
	EXPECT_FALSE(connection.SendPayload(payload.data(), 10));
	EXPECT_EQ(box.Get<uint64>(28), 1u);
	// The semaphore was given back every time.
	EXPECT_EQ(sem_trywait(box.m_pSemaphore), 0);
	// The successful trywait took the semaphore, so it is released again.
	sem_post(box.m_pSemaphore);
}

// The header is written by another process and may be damaged: a record only ever goes between the end of the
// header and the end of the mapping, and a size field that does not match the object refuses the connection.
TEST(ZNotifyMailbox, DamagedHeadersAreNotBelieved)
{
	// A bad size field already stops Open. Bad offsets and capacities still allow the connection,
	// and are caught when a record is sent.
	struct Case_t
	{
		const char* m_pName;
		uint32 m_nTotalField; // 0: leave the true size
		uint64 m_nCapacity;
		uint64 m_nWriteOffset;
		bool m_bOpens;
	} cases[] = {
	    {"write offset inside the header", 0, 4092, 8, true},
	    {"write offset past the capacity", 0, 1000, 2000, true},
	    {"write offset far past the mapping", 0, 4092, uint64(1) << 40, true},
	    {"write offset that wraps with the record", 0, 4092, ~uint64(0) - 8, true},
	    {"capacity past the mapping", 0, uint64(1) << 40, 32, true},
	    {"size field larger than the object", 1u << 20, 4092, 32, false},
	    {"size field smaller than the header", 20, 4092, 32, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// A fresh mailbox for each case, so damage from one does not reach the next. The
		// connection is declared later and is therefore destroyed before the mailbox.
		CTestMailbox box("dmg", 4096, ZNOTIFY_CLIENT_PROTOCOL_VERSION);
		ASSERT_TRUE(box.IsValid());
		if (c.m_nTotalField)
			box.Put<uint32>(0, c.m_nTotalField);
		box.Put<uint64>(12, c.m_nCapacity);
		box.Put<uint64>(20, c.m_nWriteOffset);
		// A guard byte pattern over everything after the header shows any stray write.
		std::memset(box.m_pView + 36, 0x5A, 4096 - 36);
		CZNotifyConnection connection;
		connection.m_flSendTimeout = 0.05;
		ASSERT_EQ(connection.Open(box.m_Channel.c_str(), ZNOTIFY_CLIENT_PROTOCOL_VERSION, nullptr), c.m_bOpens);
		if (c.m_bOpens)
		{
			// The record would take 16 + 16 = 32 bytes. In the wrapping case the write offset is
			// 2^64 - 9, so offset plus record comes to 23, which looks as if it fits below the
			// capacity of 4092.
			std::vector<uint8> payload(16, 0xAB);
			EXPECT_FALSE(connection.SendPayload(payload.data(), payload.size()));
		}
		// A refused send leaves the damaged fields as they were: it neither repairs them nor
		// counts a record.
		EXPECT_EQ(box.Get<uint64>(20), c.m_nWriteOffset);
		EXPECT_EQ(box.Get<uint64>(28), 0u);
		EXPECT_EQ(box.Get<uint64>(12), c.m_nCapacity);
		bool untouched = true;
		for (int i = 36; i < 4096; ++i)
			untouched = untouched && box.m_pView[i] == 0x5A;
		EXPECT_TRUE(untouched);
		// The semaphore was given back.
		EXPECT_EQ(sem_trywait(box.m_pSemaphore), 0);
		sem_post(box.m_pSemaphore);
	}
}

TEST(ZNotifyMailbox, ProtocolHandshake)
{
	CTestMailbox newer("newer", 4096, 2);
	ASSERT_TRUE(newer.IsValid());
	CZNotifyConnection connection;
	bool isNewer = false;
	// The mailbox speaks version 2 and the client 1, so the connection is refused and reported as
	// newer.
	EXPECT_FALSE(connection.Open(newer.m_Channel.c_str(), 1, &isNewer));
	EXPECT_TRUE(isNewer);
	EXPECT_FALSE(connection.IsReady());
	// The client's version is noted even though it was refused, so the receiving program can see
	// which versions have tried.
	EXPECT_EQ(newer.Get<uint32>(8), 1u);

	CTestMailbox older("older", 4096, 1);
	ASSERT_TRUE(older.IsValid());
	// An older mailbox is refused as well, so the versions must match, but it is not reported as
	// newer. The same connection object can be used again after a failed Open.
	EXPECT_FALSE(connection.Open(older.m_Channel.c_str(), 2, &isNewer));
	EXPECT_FALSE(isNewer);
	EXPECT_EQ(older.Get<uint32>(8), 2u);

	// No mailbox at all.
	EXPECT_FALSE(connection.Open("q1iTestNoSuchChannel", 1, &isNewer));
	EXPECT_FALSE(isNewer);

	// A semaphore held elsewhere: the handshake gives up after its limit instead of hanging.
	CTestMailbox held("held", 4096, 1);
	ASSERT_TRUE(held.IsValid());
	// Takes the one available unit, so the handshake cannot get the lock.
	ASSERT_EQ(sem_wait(held.m_pSemaphore), 0);
	connection.m_flHandshakeTimeout = 0.05;
	EXPECT_FALSE(connection.Open(held.m_Channel.c_str(), 1, nullptr));
	sem_post(held.m_pSemaphore);
}

TEST(ZNotifySend, DeliveredOnTheFirstAttempt)
{
	CTestMailbox box("send", 4096, 1);
	ASSERT_TRUE(box.IsValid());
	KeyValues3 table;
	ASSERT_TRUE(SaveZNotifyMessage(FullMessage(), &table));
	const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("ZNotify");
	const int verbosity = LoggingSystem_GetChannelVerbosity(channel);
	// Raises the channel's verbosity so the messages reach the capture. The old value is put back
	// afterwards because the channel belongs to the whole process.
	LoggingSystem_SetChannelVerbosity(channel, 3);
	CLogCapture log;
	bool newer = true;
	// The program path does not exist, so success shows that a mailbox already present is used
	// without starting the program.
	EXPECT_TRUE(TrySendZNotifyOnChannel(box.m_Channel.c_str(), "/nonexistent/znotify_ui", table, &newer));
	LoggingSystem_SetChannelVerbosity(channel, verbosity);
	EXPECT_FALSE(newer);
	EXPECT_EQ(box.Get<uint64>(28), 1u);
	EXPECT_EQ(log.m_Text, "ZNotify: weapons.vdata: Cast of 2.5 loses value information (returning 2)\nZNotify Sent\n");
}

TEST(ZNotifySend, NewerMailboxIsAbandoned)
{
	CTestMailbox box("abandon", 4096, 5);
	ASSERT_TRUE(box.IsValid());
	const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("ZNotify");
	const int verbosity = LoggingSystem_GetChannelVerbosity(channel);
	LoggingSystem_SetChannelVerbosity(channel, 3);
	CLogCapture log;
	KeyValues3 table;
	table.SetToEmptyTable();
	bool newer = false;
	// Version 5 in the mailbox ends the attempt at once. The log has no line about starting a
	// process, since a newer receiver is already there.
	EXPECT_FALSE(TrySendZNotifyOnChannel(box.m_Channel.c_str(), "/nonexistent/znotify_ui", table, &newer));
	LoggingSystem_SetChannelVerbosity(channel, verbosity);
	EXPECT_TRUE(newer);
	EXPECT_EQ(log.m_Text, "ZNotify: \nZNotify Abandoned (ActiveProtocolIsNewer)\n");
}

TEST(ZNotifySend, MissingProgramOrProcessUtilitiesIsBestEffort)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	// The blocks below replace this global, so it is saved here and restored at the end for later
	// tests.
	IProcessUtils* saved = g_pProcessUtils;
	{
		// Without process utilities the program cannot be started, and the attempt ends with its
		// own log line instead of a crash.
		g_pProcessUtils = nullptr;
		CLogCapture log;
		EXPECT_FALSE(TrySendZNotifyOnChannel("q1iTestNoMailbox", "/nonexistent/znotify_ui", table, nullptr));
		EXPECT_EQ(log.m_Text, "ZNotify Abandoned (No ProcessUtils)\n");
	}
	{
		// Stays in place for the last block too, which therefore also gets as far as trying to
		// start a program.
		g_pProcessUtils = ProcessUtils();
		CLogCapture log;
		EXPECT_FALSE(TrySendZNotifyOnChannel("q1iTestNoMailbox", "/nonexistent/znotify_ui", table, nullptr));
		EXPECT_EQ(log.m_Text, "ZNotify StartProcess failed!\n");
	}
	{
		// The default program lives beside the test executable, where there is none.
		CLogCapture log;
		bool newer = true;
		EXPECT_FALSE(TrySendZNotify(table, &newer));
		EXPECT_FALSE(newer);
		EXPECT_EQ(log.m_Text, "ZNotify StartProcess failed!\n");
	}
	g_pProcessUtils = saved;
}

TEST(ZNotifySend, DisabledByEnvironment)
{
	// In this style the child runs the test binary anew instead of continuing a forked copy, so
	// the environment change meets fresh state and does not reach other tests.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The death test matches what the child writes to stderr, so the captured log is copied out,
	// the capture ends, and the text is printed together with the results. Both the post and the
	// enabled check must answer 0.
	EXPECT_EXIT(
	    {
		    setenv("ZNOTIFY_DISABLE", "1", 1);
		    const LoggingChannelID_t channel = LoggingSystem_RegisterLoggingChannel("ZNotify");
		    LoggingSystem_SetChannelVerbosity(channel, 3);
		    bool posted;
		    std::string logged;
		    {
			    CLogCapture log;
			    posted = PostZNotify(FullMessage());
			    logged = log.m_Text;
		    }
		    std::fprintf(stderr, "%sposted=%d enabled=%d\n", logged.c_str(), int(posted), int(IsZNotifyEnabled()));
		    std::fflush(stderr);
		    _exit(0);
	    },
	    testing::ExitedWithCode(0), "ZNotify Abandoned \\(Not enabled\\)\nposted=0 enabled=0");
}

TEST(ZNotifySend, SourceFileLeftAloneWithoutFileSystemOrWhenAbsolute)
{
	ZNotifyMessage m = FullMessage();
	ZNotifyMessage resolved;
	// An absolute path is not looked up, and the false result says that no resolved message was
	// produced.
	m.m_SourceFile = "/abs/file.txt";
	EXPECT_FALSE(ResolveZNotifySourceFile(m, &resolved));
	m.m_SourceFile = "";
	EXPECT_FALSE(ResolveZNotifySourceFile(m, &resolved));
}
