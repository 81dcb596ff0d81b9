// What the physics props of one map learn from the old model files and the prop data file. Each file is read and
// parsed once a map; whatever reading it logged is logged again for every later prop that takes the answer, so every
// prop prints what it printed when each prop read the files itself.
#pragma once

#include <plinth0/logging.h>

#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class KeyValues;

// One message as the logging system handed it to its listeners.
struct ZmfLoggedMessage_t
{
	LoggingChannelID_t m_Channel = INVALID_LOGGING_CHANNEL_ID;
	LoggingSeverity_t m_Severity = LS_MESSAGE;
	Color m_Color;
	bool m_bHasSource = false;
	std::string m_File;
	int m_nLine = 0;
	std::string m_Function;
	bool m_bHasMetaData = false;
	char m_TypeTag[8] = {};
	std::string m_MetaData;
	std::string m_Text;
};
using ZmfLoggedMessages_t = std::vector<ZmfLoggedMessage_t>;

// Keeps the messages logged on this thread while it lives (they still reach every listener as usual).
class CZmfLogRecorder final : public ILoggingListener
{
public:
	explicit CZmfLogRecorder(ZmfLoggedMessages_t& out);
	~CZmfLogRecorder();
	CZmfLogRecorder(const CZmfLogRecorder&) = delete;
	CZmfLogRecorder& operator=(const CZmfLogRecorder&) = delete;
	void Log(const LoggingContext_t* context, const char* message) override;

private:
	ZmfLoggedMessages_t& m_Out;
	std::thread::id m_Thread;
};

// Logs the messages again, each on its channel with its severity, colour, source and data.
void ReplayLoggedMessages(const ZmfLoggedMessages_t& messages);

// What one old model file gives a physics prop.
struct ZmfOldModelAnswer_t
{
	// Read, and a studio model whose header and offsets hold.
	bool m_bUsable = false;
	// Not usable: whether the file exists on the export content, and its full path there (empty when none).
	bool m_bFound = false;
	std::string m_FullPath;
	// Usable: the mode of its "prop_data" (with its base chain), and its hull's volume.
	int m_nMode = -1;
	float m_flVolume = 0.0f;
	// Logged while the file was read and its text parsed (its prop data chain included), or, when it is not usable,
	// while it was read and looked for; then while its full path was found.
	ZmfLoggedMessages_t m_ReadLog;
	ZmfLoggedMessages_t m_FullPathLog;
};

class CZmfPhysicsPropCache
{
public:
	CZmfPhysicsPropCache() = default;
	~CZmfPhysicsPropCache();
	CZmfPhysicsPropCache(const CZmfPhysicsPropCache&) = delete;
	CZmfPhysicsPropCache& operator=(const CZmfPhysicsPropCache&) = delete;

	// By the old model path read (exact text).
	std::unordered_map<std::string, ZmfOldModelAnswer_t> m_Models;
	// The prop data file, parsed at its first use; null when it did not load. What loading it logged.
	bool m_bPropDataLoaded = false;
	KeyValues* m_pPropData = nullptr;
	ZmfLoggedMessages_t m_PropDataLog;
};
