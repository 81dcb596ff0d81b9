#include "folderrunsearch.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<uint64_t> s_nLastRunId{0};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
} // namespace

void LowerAsciiCopy(char* out, const char* in, size_t length)
{
	// Eight bytes at a time: lists of a whole game are lowered for every search. With the top bit of each byte cleared
	// no sum carries into the next byte; a byte from 'A' (65) up reaches 128 with 63 added, one from '[' (91) up with
	// 37; bytes with the top bit set are no letters.
	constexpr uint64_t ones = 0x0101010101010101ull;
	auto lowerWord = [](uint64_t word) {
		const uint64_t low = word & (0x7f * ones);
		const uint64_t upper = (low + (63 * ones)) & ~(low + (37 * ones)) & ~word & (0x80 * ones);
		return word | (upper >> 2);
	};
	if (length < 8)
	{
		for (size_t c = 0; c < length; ++c)
			out[c] = LowerAscii(in[c]);
		return;
	}
	size_t c = 0;
	for (; c + 8 <= length; c += 8)
	{
		uint64_t word;
		memcpy(&word, in + c, 8);
		word = lowerWord(word);
		memcpy(out + c, &word, 8);
	}
	if (c < length)
	{
		// The last eight bytes as one more word: the bytes written already are written again as they are (lowering a
		// lowered byte keeps it), and in place they read back lowered, which is the same.
		uint64_t word;
		memcpy(&word, in + length - 8, 8);
		word = lowerWord(word);
		memcpy(out + length - 8, &word, 8);
	}
}

uint64_t NewFolderRunId() { return s_nLastRunId.fetch_add(1, std::memory_order_relaxed) + 1; }

size_t FolderPartLength(const char* text, size_t length)
{
	// The last backslash by the library's search from the end (the importer's paths mostly hold no other separator),
	// then a '/' only after it.
	const char* backslash = static_cast<const char*>(memrchr(text, '\\', length));
	const char* from = backslash ? backslash + 1 : text;
	const char* slash = static_cast<const char*>(memrchr(from, '/', size_t(text + length - from)));
	return size_t((slash ? slash + 1 : from) - text);
}

size_t FindPart(const char* text, size_t length, std::string_view part)
{
	if (part.empty())
		return 0;
	if (part.size() > length)
		return std::string_view::npos;
	// Candidates by their first character, each then compared whole: parts and paths are short.
	const char first = part[0];
	const char* at = text;
	const char* const last = text + (length - part.size());
	while (at <= last)
	{
		at = static_cast<const char*>(memchr(at, first, size_t(last - at) + 1));
		if (!at)
			return std::string_view::npos;
		if (memcmp(at + 1, part.data() + 1, part.size() - 1) == 0)
			return size_t(at - text);
		++at;
	}
	return std::string_view::npos;
}

size_t FindPartInRunBeyondMemo(const RunPath_t& path, std::string_view part, RunMemo_t* memo)
{
	if (!memo || path.m_nRun == 0)
		return FindPart(path.m_pText, path.m_nLength, part);
	const size_t folder = path.m_nFolderLength;
	if (memo->m_nRun != path.m_nRun)
	{
		memo->m_nRun = path.m_nRun;
		memo->m_nInFolder = FindPart(path.m_pText, folder, part);
		memo->m_nLastSeparator = part.find_last_of("\\/");
		const size_t separator = memo->m_nLastSeparator;
		memo->m_bFolderEndsInPartHead = separator != std::string_view::npos && separator + 1 <= folder &&
		                                memcmp(path.m_pText + folder - 1 - separator, part.data(), separator + 1) == 0;
	}
	// A match wholly inside the folder comes before any other.
	if (memo->m_nInFolder != std::string_view::npos)
		return memo->m_nInFolder;
	// Any other ends in the name, which holds no separator, while the folder ends in one: a part without a separator
	// lies wholly in the name; in one with a separator, the last one falls on the folder's last character and what
	// follows it in the name, so there is one place to compare, whose folder side the memo settled for the run.
	if (memo->m_nLastSeparator == std::string_view::npos)
	{
		const size_t at = FindPart(path.m_pText + folder, path.m_nLength - folder, part);
		return at == std::string_view::npos ? at : folder + at;
	}
	if (!memo->m_bFolderEndsInPartHead)
		return std::string_view::npos;
	const size_t separator = memo->m_nLastSeparator;
	const size_t inName = part.size() - separator - 1;
	if (folder + inName > path.m_nLength)
		return std::string_view::npos;
	return memcmp(path.m_pText + folder, part.data() + separator + 1, inName) == 0 ? folder - 1 - separator
	                                                                               : std::string_view::npos;
}

const RunPath_t& CLoweredRunPath::Set(const char* path, size_t length)
{
	const size_t folderLength = FolderPartLength(path, length);
	const bool sameFolder = m_Path.m_nRun != 0 && folderLength == m_Folder.size() &&
	                        memcmp(path, m_Folder.data(), folderLength) == 0;
	m_Lowered.resize(length);
	char* lowered = m_Lowered.data();
	size_t c = 0;
	if (sameFolder)
		c = folderLength;
	else
	{
		m_Folder.assign(path, folderLength);
		m_Path.m_nRun = NewFolderRunId();
	}
	LowerAsciiCopy(lowered + c, path + c, length - c);
	m_Path.m_pText = lowered;
	m_Path.m_nLength = length;
	m_Path.m_nFolderLength = folderLength;
	return m_Path;
}
