// The module's client object "ZP4003": inactive, or answering from a local depot (see p4lib/ip4.h).
#include "localdepot.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/interface.h>
#include <plinth0/logging.h>
#include <plinth0/plat_system.h>

#include <memory>
#include <mutex>
#include <string>

namespace
{
const char kNoDepot[] = "no depot configured";
const char kRootVariable[] = "P4LIB_LOCAL_DEPOT";

// One mutex guards the fields, because the depot does no locking of its own. A null m_pDepot is
// the inactive state, and methods test it under the same lock that covers their use of it.
class CP4Lib final : public CBaseAppSystem<IP4>
{
public:
	CP4Lib()
	{
		const char* root = Plat_GetEnv(kRootVariable);
		// An empty variable counts as unset. A root that fails to load leaves the object inactive,
		// with a warning in the log.
		if (root && *root)
			SetLocalDepotRoot(root);
	}

	bool IsActive() override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// The answer can be out of date once the lock is released, so the other methods test
		// m_pDepot again instead of relying on it.
		return m_pDepot != nullptr;
	}

	void SetFirstModeOption(bool on) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_bFirstModeOption = on;
	}

	void SetSecondModeOption(bool on) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_bSecondModeOption = on;
	}

	void SetFileOpenedCallback(P4FileOpenedCallbackFn callback, void* userData) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_pCallback = callback;
		m_pCallbackData = userData;
	}

	void SetChangelistDescription(const char* description) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Kept here as well as in the depot, so a description set while inactive, or before a
		// change of root, reaches the next depot loaded.
		m_Description = description ? description : "";
		if (m_pDepot)
			m_pDepot->SetChangelistDescription(m_Description.c_str());
	}

	bool OpenForAdd(const char* path, int fileType, int changelist) override
	{
		// The lambda runs inside Open, under the lock and after the null test, so it can use
		// m_pDepot directly.
		return Open([&](std::string& error, OpenedNotice_t& notice)
		            { return m_pDepot->OpenForAdd(path, fileType, changelist, error, notice); });
	}

	bool OpenForEdit(const char* path, int fileType, int changelist) override
	{
		return Open([&](std::string& error, OpenedNotice_t& notice)
		            { return m_pDepot->OpenForEdit(path, fileType, changelist, error, notice); });
	}

	bool OpenForDelete(const char* path) override
	{
		return Open([&](std::string& error, OpenedNotice_t& notice)
		            { return m_pDepot->OpenForDelete(path, error, notice); });
	}

	bool OpenForCopy(const char* source, const char* target) override
	{
		return Open([&](std::string& error, OpenedNotice_t& notice)
		            { return m_pDepot->OpenForCopy(source, target, error, notice); });
	}

	bool SetFileType(const char* path, int /*flags*/, int fileType, int changelist) override
	{
		return Open([&](std::string& error, OpenedNotice_t& notice)
		            { return m_pDepot->SetFileType(path, fileType, changelist, error, notice); });
	}

	bool SetCopyOrigin(const char* source, const char* path) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Works without Open because the depot gives no notice for this call, so the callback is
		// not run. With no depot, m_LastError stays as it is, since GetLastError then answers with
		// the fixed text.
		return m_pDepot ? m_pDepot->SetCopyOrigin(source, path, m_LastError) : false;
	}

	bool Revert(const char* path) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return m_pDepot ? m_pDepot->Revert(path, m_LastError) : false;
	}

	int RevertUnchanged() override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return m_pDepot ? m_pDepot->RevertUnchanged(m_LastError) : 0;
	}

	int GetFileState(const char* path, int /*fileType*/, int /*changelist*/) override
	{
		// The int cast fixes Query's T, and with it the return type. File type and changelist have
		// no effect on the answer.
		return Query(int(P4_FILE_NOT_IN_DEPOT), [&] { return m_pDepot->GetFileState(path); });
	}

	int GetOpenedAction(const char* path) override
	{
		return Query(int(P4_ACTION_NONE), [&] { return m_pDepot->GetOpenedAction(path); });
	}

	bool IsInDepot(const char* pathAndRevision) override
	{
		return Query(false, [&] { return m_pDepot->IsInDepot(pathAndRevision); });
	}

	bool IsDeleted(const char* pathAndRevision) override
	{
		return Query(false, [&] { return m_pDepot->IsDeleted(pathAndRevision); });
	}

	bool GetFileInfo(const char* path, P4FileInfo_t* info) override
	{
		// A null info is refused before Query runs, so the last error keeps its earlier text.
		return info && Query(false, [&] { return m_pDepot->GetFileInfo(path, *info); });
	}

	P4RevisionChangelist_t GetRevisionChangelist(const char* path) override
	{
		return Query(P4RevisionChangelist_t{0, 0}, [&] { return m_pDepot->GetRevisionChangelist(path); });
	}

	bool GetClientConfigForPath(const char* path, CBufferString* clientName, CBufferString* clientRoot) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!m_pDepot)
			return false;
		m_LastError.clear();
		if (!m_pDepot->IsInClientView(path))
		{
			// For "a.txt" the text becomes "a.txt - file(s) not in client view."; a null path
			// gives the same text with nothing before the dash.
			m_LastError = std::string(path ? path : "") + " - file(s) not in client view.";
			return false;
		}
		// Either output may be null, and neither is written unless the path is in the view.
		if (clientName)
			clientName->Set("local");
		if (clientRoot)
			clientRoot->Set(m_pDepot->GetRoot().c_str());
		return true;
	}

	bool Sync(const char* spec, const char* changelist) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return m_pDepot ? m_pDepot->Sync(spec, changelist, m_LastError) : false;
	}

	const char* GetLastError() override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// The pointer reaches into m_LastError, so the text holds until a later call changes that
		// string; copy it to keep it longer.
		return m_pDepot ? m_LastError.c_str() : kNoDepot;
	}

	P4FileRecordList_t GetFileRecords(const char* path, int fromChangelist, int maxRecords, bool newestFirst) override
	{
		return Query(P4FileRecordList_t{0, nullptr},
		             [&] { return m_pDepot->GetFileRecords(path, fromChangelist, maxRecords, newestFirst); });
	}

	bool SetLocalDepotRoot(const char* folder) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// The old depot goes first, so a failed load ends inactive instead of falling back to the
		// previous root. A null or empty folder stops here and counts as success.
		m_pDepot.reset();
		m_LastError.clear();
		if (!folder || !*folder)
			return true;
		auto depot = std::make_unique<CLocalDepot>();
		std::string error;
		if (!depot->Load(folder, error))
		{
			// The reason appears in the log alone: with no depot set, GetLastError returns
			// kNoDepot.
			Warning("p4lib: %s\n", error.c_str());
			return false;
		}
		depot->SetChangelistDescription(m_Description.c_str());
		// Published last, once loaded and given its description, so m_pDepot never holds a
		// half-prepared depot.
		m_pDepot = std::move(depot);
		return true;
	}

private:
	// An open: runs under the lock, then reports the opened file outside it, so a callback may call back in.
	template <typename Fn> bool Open(Fn&& open)
	{
		OpenedNotice_t notice;
		P4FileOpenedCallbackFn callback = nullptr;
		void* userData = nullptr;
		bool opened = false;
		{
			// The inner scope ends the lock before the callback runs. std::mutex is not recursive,
			// so a callback calling back in with the lock held would deadlock.
			std::lock_guard<std::mutex> lock(m_Mutex);
			if (!m_pDepot)
				return false;
			opened = open(m_LastError, notice);
			// Copied together under the lock, so function and user data match even if another
			// thread replaces them. The replaced callback may still run once after that, so its
			// user data must outlive such a call.
			callback = m_pCallback;
			userData = m_pCallbackData;
		}
		if (opened && notice.m_pAction && callback)
		{
			// The array and its text are locals of this call, so a callback that wants the path
			// later must copy it.
			const char* paths[1] = {notice.m_LocalPath.c_str()};
			callback(notice.m_pAction, 1, paths, userData);
		}
		return opened;
	}

	// A question: clears the last error; answers the inactive value without a depot.
	template <typename T, typename Fn> T Query(T inactive, Fn&& ask)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (!m_pDepot)
			return inactive;
		m_LastError.clear();
		// Runs with the lock held, so ask must go straight to m_pDepot and not through this
		// class's locking methods.
		return ask();
	}

	std::mutex m_Mutex;
	std::unique_ptr<CLocalDepot> m_pDepot;
	std::string m_LastError;
	std::string m_Description;
	P4FileOpenedCallbackFn m_pCallback = nullptr;
	void* m_pCallbackData = nullptr;
	bool m_bFirstModeOption = false;
	bool m_bSecondModeOption = false;
};

// Constructed during the module's static initialisation, which is when the environment variable is
// read; a later change to it has no effect, and SetLocalDepotRoot is the way to switch.
CP4Lib g_P4Lib;
} // namespace

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CP4Lib, IP4, P4_INTERFACE_VERSION, g_P4Lib);

DEFINE_MODULE_CREATEINTERFACE()
