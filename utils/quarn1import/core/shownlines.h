// Message lines made on the thread pool and delivered in order from the calling thread: showing a path (its stored
// spelling, escapes) is most of what a line of a long listing costs, and one path does not depend on another.
#pragma once

#include <plinth0/parallelfor.h>
#include <plinth0/platform.h>
#include <quarn1importlib/displaypath.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lines back to back: each line k ends at m_Ends[k] (its line end or terminator included).
struct JoinedLines_t
{
	std::string m_Text;
	std::vector<uint32> m_Ends;

	void Clear()
	{
		m_Text.clear();
		m_Ends.clear();
	}
	void EndLine() { m_Ends.push_back(uint32(m_Text.size())); }
	std::string_view Line(size_t k) const
	{
		const size_t start = k == 0 ? 0 : m_Ends[k - 1];
		return std::string_view(m_Text.data() + start, m_Ends[k] - start);
	}
};

// fn (item) for every item on the pool, each with the calling thread's scan vouching for the paths it shows (see
// CDisplayPathScanScope), so what a worker shows is what the caller would.
template <typename Fn> void ParallelForShown(int items, const char* name, Fn&& fn)
{
	CFileCaseCache* const scanned = CDisplayPathScanScope::Current();
	ParallelFor(items, name,
	            [&](int item)
	            {
		            std::optional<CDisplayPathScanScope> scope;
		            if (scanned && CDisplayPathScanScope::Current() != scanned)
			            scope.emplace(*scanned);
		            fn(item);
	            });
}
