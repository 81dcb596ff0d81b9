// The paths of a file list lower-cased once, for the searches of the passes that follow one another over the list
// (the blacklist, then the import map's rules), so that each pass does not lower the whole list again.
#pragma once

#include "folderrunsearch.h"

#include <cstdint>
#include <memory>
#include <vector>

// Entry i stands for entry i of the list it was made from; whoever changes that list afterwards clears this one.
struct LoweredFileList_t
{
	std::vector<std::unique_ptr<char[]>> m_Blocks; // the lowered paths with their terminators, a block at a time
	std::vector<const char*> m_Texts;                // each path's, in its block
	std::vector<uint32_t> m_Lengths;
	std::vector<uint32_t> m_FolderLengths;
	std::vector<uint64_t> m_Runs; // paths of one run id have the same lowered folder part
	// Each path's extension: the offset after the last dot of its last component, or kNoExtension. Only the list's
	// filtering keeps these; the lists it hands on leave them empty.
	std::vector<uint32_t> m_Extensions;
	static constexpr uint32_t kNoExtension = ~0u;
	// Made by the scan: each run is the paths of one folder, spelt alike (a run the filter makes is of one lowered
	// folder only).
	bool m_bRunsSpeltAlike = false;

	int Count() const { return int(m_Texts.size()); }
	RunPath_t PathAt(int i) const
	{
		RunPath_t path;
		path.m_pText = m_Texts[size_t(i)];
		path.m_nLength = m_Lengths[size_t(i)];
		path.m_nFolderLength = m_FolderLengths[size_t(i)];
		path.m_nRun = m_Runs[size_t(i)];
		return path;
	}
	void Clear() { *this = LoweredFileList_t(); }
};
