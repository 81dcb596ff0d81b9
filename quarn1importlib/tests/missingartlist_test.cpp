// The missing-art list as a run leaves it: names added one by one (the first written whole, later ones appended),
// with and without a final line feed, and writes that fail leaving the file as it was.
#include "materialtestenv.h"

#include <quarn1importlib/textureprocessing.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
constexpr const char* kList = "quarn1import_materials_missingq1assets.txt";

class MissingArtListTest : public MaterialTest
{
protected:
	// A texture without source art, converted from its old texture; the list as it is on disk afterwards.
	std::string Process(const std::string& name)
	{
		OldTexture("materials/" + name + ".ztf", "size 4 4\nformat DXT1\n");
		EXPECT_TRUE(ProcessTexture(name.c_str(), m_Material.Get(), "_color", "TextureColor", 0, PTC_NONE,
		                           MaterialSubrect_t(), "", "", nullptr, nullptr))
		    << name;
		return ReadNewContent(kList);
	}
	void WriteList(const std::string& text) { MakeFile(std::string("new/content/") + kList, text); }

	TreeHolder m_Material{new KeyValues("Layer0")};
};

TEST_F(MissingArtListTest, NamesAddedOneByOne)
{
	const struct
	{
		const char* m_pName;
		std::string m_Start;
		std::vector<std::pair<const char*, std::string>> m_Steps; // name, the list's bytes afterwards
	} cases[] = {
	    {"final line feed",
	     "// missing\nProps/Old\n",
	     {{"props/a", "// missing\nProps/Old\nprops/a\n"},
	      {"props/b", "// missing\nProps/Old\nprops/a\nprops/b\n"},
	      {"props/old_x", "// missing\nProps/Old\nprops/a\nprops/b\n"},
	      {"props/A2", "// missing\nProps/Old\nprops/a\nprops/b\n"},
	      {"walls/c", "// missing\nProps/Old\nprops/a\nprops/b\nwalls/c\n"}}},
	    // The first name joins the last line, which covers from then on what it holds.
	    {"no final line feed",
	     "Props/Old",
	     {{"walls/a", "Props/Oldwalls/a\n"},
	      {"walls/b", "Props/Oldwalls/a\nwalls/b\n"},
	      {"props/oldwalls/a_x", "Props/Oldwalls/a\nwalls/b\n"},
	      {"props/old", "Props/Oldwalls/a\nwalls/b\nprops/old\n"},
	      {"walls/c", "Props/Oldwalls/a\nwalls/b\nprops/old\nwalls/c\n"}}},
	    {"empty list",
	     "",
	     {{"props/a", "props/a\n"}, {"props/b", "props/a\nprops/b\n"}, {"props/c", "props/a\nprops/b\nprops/c\n"}}},
	    {"last line ends in a carriage return",
	     "props/old\r",
	     {{"walls/a", "props/old\rwalls/a\n"}, {"walls/b", "props/old\rwalls/a\nwalls/b\n"}}},
	};
	for (const auto& c : cases)
	{
		ResetState();
		WriteList(c.m_Start);
		for (const auto& [name, bytes] : c.m_Steps)
			EXPECT_EQ(Process(name), bytes) << c.m_pName << ": " << name;
	}
}

TEST_F(MissingArtListTest, ChangedByAnotherWriterBetweenNames)
{
	WriteList("a/\n");
	EXPECT_EQ(Process("b/one"), "a/\nb/one\n");
	EXPECT_EQ(Process("b/two"), "a/\nb/one\nb/two\n");
	// Shorter, then longer, then missing a final line feed: each is read again and grows from what it holds.
	WriteList("b/\n");
	EXPECT_EQ(Process("b/three"), "b/\n");
	EXPECT_EQ(Process("c/one"), "b/\nc/one\n");
	WriteList("// a much longer list than before\nd/\n");
	EXPECT_EQ(Process("c/two"), "// a much longer list than before\nd/\nc/two\n");
	EXPECT_EQ(Process("c/three"), "// a much longer list than before\nd/\nc/two\nc/three\n");
	WriteList("c/tw");
	EXPECT_EQ(Process("e/one"), "c/twe/one\n");
	EXPECT_EQ(Process("c/twe/one"), "c/twe/one\n");
	EXPECT_EQ(Process("e/two"), "c/twe/one\ne/two\n");
}

TEST_F(MissingArtListTest, ReadOnlyListIsLeftAsItIs)
{
	WriteList("a/\n");
	EXPECT_EQ(Process("b/one"), "a/\nb/one\n");
	EXPECT_EQ(Process("b/two"), "a/\nb/one\nb/two\n");
	const std::string path = NewContent(kList);
	ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
	{
		implibtest::WarningCapture warnings;
		EXPECT_EQ(Process("b/three"), "a/\nb/one\nb/two\n");
		EXPECT_NE(warnings.All().find("unable to write"), std::string::npos) << warnings.All();
	}
	ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
	// The name that was not written is not taken for listed.
	EXPECT_EQ(Process("b/three"), "a/\nb/one\nb/two\nb/three\n");
	EXPECT_EQ(Process("b/four"), "a/\nb/one\nb/two\nb/three\nb/four\n");
}

// Keeps the process's file size limit at a value for its lifetime; writes beyond it fail instead of signalling.
class CFileSizeLimit
{
public:
	explicit CFileSizeLimit(rlim_t limit)
	{
		m_bHeld = ::getrlimit(RLIMIT_FSIZE, &m_Old) == 0;
		m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
		rlimit lowered = m_Old;
		lowered.rlim_cur = limit;
		m_bHeld = m_bHeld && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
	}
	~CFileSizeLimit()
	{
		if (m_bHeld)
			::setrlimit(RLIMIT_FSIZE, &m_Old);
		std::signal(SIGXFSZ, m_OldHandler);
	}
	bool Held() const { return m_bHeld; }

private:
	rlimit m_Old{};
	void (*m_OldHandler)(int) = nullptr;
	bool m_bHeld = false;
};

TEST_F(MissingArtListTest, PartlyWrittenNameIsTakenBack)
{
	// The comment keeps the list larger than the images the textures write, which the limit must let through.
	const std::string start = "// " + std::string(300, '-') + "\n";
	WriteList(start);
	EXPECT_EQ(Process("walls/one"), start + "walls/one\n");
	EXPECT_EQ(Process("walls/two"), start + "walls/one\nwalls/two\n");
	const std::string held = start + "walls/one\nwalls/two\n";
	{
		// Room for three more bytes: the next name is cut short by the system.
		CFileSizeLimit limit(held.size() + 3);
		ASSERT_TRUE(limit.Held());
		implibtest::WarningCapture warnings;
		const std::string after = Process("walls/three");
		EXPECT_EQ(after, held);
		EXPECT_NE(warnings.All().find("unable to write"), std::string::npos) << warnings.All();
	}
	EXPECT_EQ(Process("walls/three"), held + "walls/three\n");
	EXPECT_EQ(Process("walls/four"), held + "walls/three\nwalls/four\n");
}
} // namespace
