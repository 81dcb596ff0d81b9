// Load failures name the file as a user can paste it: '/' separators and the folders' case on disk, whatever
// form the caller kept.
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// The converters' inner form of a path below root: backslashes, lower case.
std::string InnerForm(const std::string& root, const std::string& below)
{
	std::string path = root + "/" + below;
	for (std::size_t i = root.size(); i < path.size(); ++i)
		path[i] = char(std::tolower(static_cast<unsigned char>(path[i])));
	std::replace(path.begin(), path.end(), '/', '\\');
	return path;
}
} // namespace

TEST(BitmapShownPaths, LoadFailuresNameTheFileWithSlashesAndStoredCase)
{
	CScratchDir dir;
	const std::string root = dir.File("Images");
	struct Case_t
	{
		const char* m_pStored; // below root, as it lies on disk (empty: the file does not exist)
		const char* m_pAsked;  // below root, as the caller names it
		const char* m_pShown;  // below root, as the message must show it
	};
	const Case_t cases[] = {
		{"Sub/Bad.png", "Sub/Bad.png", "Sub/Bad.png"},
		{"Sub/Bad.jpg", "Sub/Bad.jpg", "Sub/Bad.jpg"},
		{"Sub/Bad.tga", "Sub/Bad.tga", "Sub/Bad.tga"},
		{"Sub/Bad.exr", "Sub/Bad.exr", "Sub/Bad.exr"},
		{"Sub/Bad.tif", "Sub/Bad.tif", "Sub/Bad.tif"},
		{"Sub/Bad.xyz", "Sub/Bad.xyz", "Sub/Bad.xyz"},
		{"", "Sub/Missing.png", "Sub/missing.png"},
	};
	for (const Case_t& c : cases)
		if (*c.m_pStored)
			dir.Write(std::string("Images/") + c.m_pStored, std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pAsked);
		CCapturedLog log;
		FloatBitMap_t fbm;
		EXPECT_FALSE(fbm.LoadFromFile(InnerForm(root, c.m_pAsked).c_str(), FBM_GAMMA_LINEAR));
		EXPECT_TRUE(log.Contains(root + "/" + c.m_pShown)) << log.m_Text;
		EXPECT_EQ(log.m_Text.find('\\'), std::string::npos) << log.m_Text;
	}
}
