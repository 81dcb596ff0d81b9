// Case resolution with its kept listings against itself with none: random runs of our own changes, bracketed or
// announced after (files and folders made, removed and renamed, names that differ only in letter case), in a small
// tree, each warm answer checked against a cold one, in trusted and untrusted trees alike.
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <testsupport/scratchfolder.h>

namespace
{
struct ResolvedEntry_t
{
	bool m_bExists = false;
	std::string m_Path;
	bool m_bEntryGiven = false;
	ino_t m_nInode = 0;
	mode_t m_nMode = 0;
};

class CRandomTree
{
public:
	CRandomTree(const std::string& root, uint32_t seed) : m_Root(root), m_Random(seed) {}

	// A spelling under the root: one to three parts, each of a few letters in random case.
	std::string Spelling()
	{
		static const char* const kNames[] = {"a", "ab", "b", "a.txt", "ba"};
		std::string out;
		const int parts = 1 + int(m_Random() % 3);
		for (int i = 0; i < parts; ++i)
		{
			std::string name = kNames[m_Random() % 5];
			for (char& c : name)
				if (c >= 'a' && c <= 'z' && (m_Random() & 1))
					c = char(c - 32);
			out += (i ? "/" : "") + name;
		}
		return out;
	}

	ResolvedEntry_t Resolve(const std::string& relative) const
	{
		ResolvedEntry_t answer;
		CBufferString out;
		struct stat st;
		st.st_ino = 0;
		st.st_mode = 0;
		answer.m_bExists = Plat_ResolvePathCase((m_Root + "/" + relative).c_str(), out, &st);
		answer.m_Path = out.Get() ? out.Get() : "";
		answer.m_bEntryGiven = st.st_mode != 0;
		answer.m_nInode = st.st_ino;
		answer.m_nMode = st.st_mode;
		return answer;
	}

	// The answer read from the folders as they are now, with nothing kept: each part that is not there as spelt takes
	// the smallest (in byte order) of the names it matches case-blind; from the first part that matches none, the rest
	// as spelt.
	ResolvedEntry_t Reference(const std::string& relative) const
	{
		ResolvedEntry_t answer;
		std::string at = m_Root;
		size_t from = 0;
		bool lost = false;
		while (from <= relative.size())
		{
			size_t end = relative.find('/', from);
			if (end == std::string::npos)
				end = relative.size();
			const std::string part = relative.substr(from, end - from);
			std::string next = at + "/" + part;
			if (!lost && !Exists(next))
			{
				std::string best;
				if (DIR* dir = ::opendir(at.c_str()))
				{
					while (const dirent* entry = ::readdir(dir))
						if (SameBlind(entry->d_name, part) && (best.empty() || std::string(entry->d_name) < best))
							best = entry->d_name;
					::closedir(dir);
				}
				if (best.empty())
					lost = true;
				else
					next = at + "/" + best;
			}
			at = next;
			from = end + 1;
		}
		answer.m_Path = at;
		answer.m_bExists = !lost && Exists(at);
		return answer;
	}

	// One change of ours at the stored spelling of a random path, bracketed as the file system's writers do.
	void Change()
	{
		const ResolvedEntry_t target = Resolve(Spelling());
		const char* path = target.m_Path.c_str();
		// A third of the new entries go where their spelling says, beside names that differ only in case.
		const std::string raw = m_Root + "/" + Spelling();
		const bool asSpelt = m_Random() % 3 == 0 && !Exists(raw);
		const char* fresh = asSpelt ? raw.c_str() : path;
		switch (m_Random() % 7)
		{
		case 0: // a file made where nothing is
			if (asSpelt || !target.m_bExists)
			{
				CPathCaseEntryChange change(fresh);
				const int fd = ::open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0644);
				if (fd >= 0)
					::close(fd);
				else
					change.Cancel();
			}
			break;
		case 1: // a folder made where nothing is, told by what the look-up found
		{
			if (!asSpelt && target.m_bExists)
				break;
			CPathCaseEntryChange::KnownEntry_t none;
			CPathCaseEntryChange change(fresh, none);
			if (::mkdir(fresh, 0755) == 0)
				change.MadeEmptyFolder();
			else
				change.Cancel();
			break;
		}
		case 2: // a file removed, told by the look-up's lstat
			if (target.m_bExists && S_ISREG(target.m_nMode))
			{
				struct stat st;
				ASSERT_EQ(::lstat(path, &st), 0) << path;
				CPathCaseEntryChange::KnownEntry_t known;
				known.m_pLstat = &st;
				CPathCaseEntryChange change(path, known);
				::unlink(path);
			}
			break;
		case 3: // an empty folder removed
			if (target.m_bExists && S_ISDIR(target.m_nMode))
			{
				CPathCaseEntryChange change(path);
				if (::rmdir(path) != 0)
					change.Cancel();
			}
			break;
		case 5: // a file made or removed without a bracket, then announced, as an unpacking of many files does
			if (!target.m_bExists || asSpelt)
			{
				const int fd = ::open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0644);
				if (fd >= 0)
					::close(fd);
				Plat_PathCaseEntryChanged(fresh, false);
			}
			else if (S_ISREG(target.m_nMode) && ::unlink(path) == 0)
				Plat_PathCaseEntryChanged(path, false);
			break;
		default: // a rename to another spelling, which may differ only in case
		{
			if (!target.m_bExists)
				break;
			const ResolvedEntry_t resolved = Resolve(Spelling());
			const std::string to = asSpelt ? raw : resolved.m_Path;
			if ((!asSpelt && resolved.m_bExists) || to == target.m_Path || to.rfind(target.m_Path + "/", 0) == 0)
				break;
			CPathCaseEntryChange change(path, to.c_str());
			if (::rename(path, to.c_str()) != 0)
				change.Cancel();
			break;
		}
		}
	}

private:
	static bool SameBlind(const std::string& a, const std::string& b)
	{
		if (a.size() != b.size())
			return false;
		for (size_t i = 0; i < a.size(); ++i)
		{
			const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
			if (lower(a[i]) != lower(b[i]))
				return false;
		}
		return true;
	}
	static bool Exists(const std::string& path)
	{
		struct stat st;
		return ::lstat(path.c_str(), &st) == 0;
	}

	std::string m_Root;
	std::mt19937 m_Random;
};

// One seed's run: a fresh tree, trusted for odd seeds; the trust and the kept listings end with it, whatever failed.
class CSeededRun
{
public:
	explicit CSeededRun(uint32_t seed) : m_Tree(m_Scratch.Root(), seed)
	{
		if (seed & 1)
			Plat_PathCaseTrustTree(m_Scratch.Root().c_str());
		Plat_PathCaseForgetListings();
	}
	~CSeededRun()
	{
		Plat_PathCaseTrustNoTrees();
		Plat_PathCaseForgetListings();
	}
	const std::string& Root() const { return m_Scratch.Root(); }
	CRandomTree& Tree() { return m_Tree; }

private:
	testsupport::CScratchFolder m_Scratch{"pathcase_random"};
	CRandomTree m_Tree;
};
} // namespace

TEST(PathCaseRandomChanges, WarmAnswersAreTheColdOnes)
{
	for (uint32_t seed = 1; seed <= 24; ++seed)
	{
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		CSeededRun run(seed);
		ASSERT_FALSE(run.Root().empty());
		CRandomTree& tree = run.Tree();
		for (int round = 0; round < 40; ++round)
		{
			for (int i = 0; i < 6; ++i)
				tree.Change();
			std::vector<std::string> spellings;
			std::vector<ResolvedEntry_t> warm;
			for (int i = 0; i < 8; ++i)
			{
				spellings.push_back(tree.Spelling());
				warm.push_back(tree.Resolve(spellings.back()));
			}
			Plat_PathCaseForgetListings();
			for (size_t i = 0; i < spellings.size(); ++i)
			{
				const ResolvedEntry_t cold = tree.Resolve(spellings[i]);
				ASSERT_EQ(warm[i].m_bExists, cold.m_bExists) << "round " << round << ": " << spellings[i];
				ASSERT_EQ(warm[i].m_Path, cold.m_Path) << "round " << round << ": " << spellings[i];
				if (!cold.m_bExists)
					continue;
				// The lstat handed back is of the entry found.
				struct stat st;
				ASSERT_EQ(::lstat(cold.m_Path.c_str(), &st), 0) << cold.m_Path;
				for (const ResolvedEntry_t* answer : {static_cast<const ResolvedEntry_t*>(&warm[i]), &cold})
				{
					if (!answer->m_bEntryGiven)
						continue;
					EXPECT_EQ(answer->m_nInode, st.st_ino) << cold.m_Path;
					EXPECT_EQ(answer->m_nMode, st.st_mode) << cold.m_Path;
				}
			}
		}
	}
}

// Changes and look-ups interleaved, the listings never dropped: every answer is what the folders say at that moment.
TEST(PathCaseRandomChanges, AnswersBetweenChangesFollowTheFolders)
{
	for (uint32_t seed = 100; seed < 124; ++seed)
	{
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		CSeededRun run(seed);
		ASSERT_FALSE(run.Root().empty());
		CRandomTree& tree = run.Tree();
		for (int step = 0; step < 600; ++step)
		{
			tree.Change();
			for (int i = 0; i < 2; ++i)
			{
				const std::string spelling = tree.Spelling();
				const ResolvedEntry_t answer = tree.Resolve(spelling);
				const ResolvedEntry_t now = tree.Reference(spelling);
				ASSERT_EQ(answer.m_bExists, now.m_bExists) << "step " << step << ": " << spelling;
				ASSERT_EQ(answer.m_Path, now.m_Path) << "step " << step << ": " << spelling;
			}
		}
	}
}
