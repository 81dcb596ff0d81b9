// Particle import warnings: a warning longer than its buffer is cut but keeps its line end, so the next message
// starts on a line of its own in the console and the log.
#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <quarn1importlib/particlematerials.h>

#include <string>

TEST(ParticleImportWarnings, AWarningAboutAHugeNameIsCutAndKeepsItsLineEnd)
{
	ClearParticleImportWarnings();
	const std::string name(1 << 20, 'n');
	testsupport::CLogCapture capture;
	ReportParticleImportWarningF("WARNING: Circular reference in particle system %s\n", name.c_str());
	ReportParticleImportWarningF("next\n");
	ASSERT_EQ(GetParticleImportWarnings().size(), 2u);
	const std::string& cut = GetParticleImportWarnings()[0];
	EXPECT_EQ(cut.size(), 2047u);
	EXPECT_EQ(cut.rfind("WARNING: Circular reference in particle system nnn", 0), 0u);
	EXPECT_EQ(cut.back(), '\n');
	EXPECT_EQ(capture.All(), cut + "next\n");
	ClearParticleImportWarnings();
}
