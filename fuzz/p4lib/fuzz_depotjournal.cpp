// Depot record files (the local depot's journal) loaded by the local depot. A journal that loads is loaded a second
// time, after the first load may have rewritten it in its compact form: both depots answer alike for every path the
// journal names (file state, opened action, presence, revision changelists and file records).
#include "../common/fuzzscratch.h"

#include "depotrecordtext.h"
#include "localdepot.h"

#include <plinth0/logging.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The unescaped second field of each statement, the path of most of them.
std::vector<std::string> NamedPaths(const uint8_t* data, size_t size)
{
	std::vector<std::string> paths = {"", "missing.txt"};
	const std::string text(reinterpret_cast<const char*>(data), size);
	size_t from = 0;
	while (from < text.size() && paths.size() < 64)
	{
		size_t end = text.find('\n', from);
		if (end == std::string::npos)
			end = text.size();
		const std::vector<std::string> fields = depot::SplitFields(text.substr(from, end - from));
		std::string path;
		if (fields.size() > 1 && depot::UnescapeField(fields[1], path))
			paths.push_back(path);
		from = end + 1;
	}
	return paths;
}

struct Answers_t
{
	std::vector<long long> m_Values;
	bool operator!=(const Answers_t& other) const { return m_Values != other.m_Values; }
};

Answers_t Ask(CLocalDepot& depot, const std::vector<std::string>& paths)
{
	Answers_t answers;
	for (const std::string& relative : paths)
	{
		const std::string local = depot.GetRoot() + "/" + relative;
		answers.m_Values.push_back(depot.GetFileState(local.c_str()));
		answers.m_Values.push_back(depot.GetOpenedAction(local.c_str()));
		answers.m_Values.push_back(depot.IsInDepot(local.c_str()));
		answers.m_Values.push_back(depot.IsDeleted(local.c_str()));
		const P4RevisionChangelist_t revision = depot.GetRevisionChangelist(local.c_str());
		answers.m_Values.push_back(revision.m_nChangelist);
		answers.m_Values.push_back(revision.m_nStatus);
		const P4FileRecordList_t records = depot.GetFileRecords(local.c_str(), 0, 100, false);
		answers.m_Values.push_back(records.m_nCount);
		for (int i = 0; i < records.m_nCount; ++i)
		{
			if (!records.m_pRecords)
				std::abort();
		}
		P4FileInfo_t info;
		answers.m_Values.push_back(depot.GetFileInfo(local.c_str(), info));
	}
	return answers;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bQuiet = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bQuiet;
	if (size > (1 << 18))
		return 0;
	static const std::string s_Root = FuzzScratchFolder("depotjournal");
	FuzzWriteFile(s_Root + "/" DEPOT_RECORD_FILE_NAME, data, size);
	const std::vector<std::string> paths = NamedPaths(data, size);
	Answers_t first;
	{
		CLocalDepot depot;
		std::string error;
		if (!depot.Load(s_Root.c_str(), error))
		{
			if (error.empty())
				std::abort();
			return 0;
		}
		first = Ask(depot, paths);
	}
	CLocalDepot again;
	std::string error;
	if (!again.Load(s_Root.c_str(), error) || Ask(again, paths) != first)
		std::abort();
	return 0;
}
