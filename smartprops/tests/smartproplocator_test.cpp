/*
 * Checks how a locator's initial state and an optional saved configuration combine into a
 * transform, a pair of extents or an angle, and how such a configuration passes through KV3 text.
 * The Compute functions take the configuration by pointer, and null gives the locator's own
 * values. LoadConfig and SaveConfig push a KV3 value on a transfer context and let the
 * configuration read or write it, so the last two tests can work with plain text.
 */
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartproplocator.h>

using namespace smartproptest;

namespace
{
TEST(Locator, AMoveOnlyLocatorIgnoresRotationAndScaleOfItsDelta)
{
	SmartPropLocator_t locator;
	locator.m_nFlags = SMARTPROP_LOCATOR_FLAG_POSITION;
	locator.m_Transform.m_vPosition = Vector{10.0f, 0.0f, 0.0f};
	SmartPropLocatorConfig_t config;
	config.m_DeltaTransform.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
	config.m_DeltaTransform.m_flScale = 3.0f;
	config.m_DeltaTransform.m_orientation = Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f);
	// With just the position flag set, the positions add up, 10 + 1 = 11 and 0 + 2 = 2, while the
	// delta's scale of 3 and its quarter turn about z are dropped.
	const CTransform result = ComputeLocatorTransform(locator, &config);
	EXPECT_FLOAT_EQ(result.m_vPosition.x, 11.0f);
	EXPECT_FLOAT_EQ(result.m_vPosition.y, 2.0f);
	EXPECT_FLOAT_EQ(result.m_flScale, 1.0f);
	EXPECT_FLOAT_EQ(result.m_orientation.w, 1.0f);
	EXPECT_FLOAT_EQ(config.m_DeltaTransform.m_flScale, 3.0f); // the stored configuration is unchanged
	EXPECT_FLOAT_EQ(ComputeLocatorTransform(locator, nullptr).m_vPosition.x, 10.0f);
}

TEST(Locator, SizersClampOnlyConstrainedAxes)
{
	SmartPropLocator_t sizer;
	SetSizerInitialExtents(sizer, Vector{-20.0f, -20.0f, -20.0f}, Vector{5.0f, 5.0f, 5.0f});
	Vector lo, hi;
	ComputeSizerExtents(sizer, nullptr, lo, hi);
	EXPECT_FLOAT_EQ(lo.x, -20.0f);
	// A lower and upper limit of zero leaves an axis free. On x, -20 rises to -10 and 5 + 10 = 15
	// falls to 10; y stays at -20, and z grows unhindered to 5 + 1 = 6.
	SetSizerConstraints(sizer, Vector{-10.0f, 0.0f, 0.0f}, Vector{10.0f, 0.0f, 0.0f});
	SmartPropLocatorConfig_t config;
	config.m_vDeltaMax = Vector{10.0f, 1.0f, 1.0f};
	ComputeSizerExtents(sizer, &config, lo, hi);
	EXPECT_FLOAT_EQ(lo.x, -10.0f);
	EXPECT_FLOAT_EQ(hi.x, 10.0f);
	EXPECT_FLOAT_EQ(lo.y, -20.0f);
	EXPECT_FLOAT_EQ(hi.z, 6.0f);
}

TEST(Locator, RotatorsAddTheirDelta)
{
	SmartPropLocator_t rotator;
	SetRotatorInitialValue(rotator, 45.0f);
	SmartPropLocatorConfig_t config;
	config.m_flDeltaValue = 15.0f;
	EXPECT_FLOAT_EQ(ComputeRotatorValue(rotator, &config), 60.0f);
	EXPECT_FLOAT_EQ(ComputeRotatorValue(rotator, nullptr), 45.0f);
}

TEST(Locator, KeysIgnoreTheCaseOfNames)
{
	SmartPropElementPath_t path;
	path.AddToTail(4);
	const SmartPropLocatorKey_t a = MakeLocatorKey(path, "Handle");
	const SmartPropLocatorKey_t b = MakeLocatorKey(path, "hANDLE");
	EXPECT_TRUE(LocatorKeyEquals(a, b));
	EXPECT_EQ(HashLocatorKey(a), HashLocatorKey(b));
	// The path is part of the key as well, so the same name under path 4, 5 is another locator
	// than under path 4.
	path.AddToTail(5);
	const SmartPropLocatorKey_t c = MakeLocatorKey(path, "Handle");
	EXPECT_FALSE(LocatorKeyEquals(a, c));
}

SmartPropLocatorConfig_t LoadConfig(const char* text)
{
	KeyValues3 value = ParseKV3(text);
	CKV3TransferLoadContext context;
	context.PushValue(&value);
	SmartPropLocatorConfig_t config;
	config.Load(context);
	return config;
}

std::string SaveConfig(const SmartPropLocatorConfig_t& config)
{
	KeyValues3 value;
	value.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&value);
	config.Save(context);
	return KV3Text(value);
}

TEST(LocatorConfig, TransformsLoadWithScaleOne)
{
	EXPECT_FLOAT_EQ(LoadConfig("{ m_DeltaTransform = [1, 2, 3, 0, 0, 0, 1] }").m_DeltaTransform.m_flScale, 1.0f);
	// The longer form must also give scale one and keep the position. A name stored as the number
	// 12 reads as its text.
	const SmartPropLocatorConfig_t eight = LoadConfig("{ m_LocatorName = 12 m_DeltaTransform = [1, 2, 3, 0, 0, 0, 0, 1] }");
	EXPECT_FLOAT_EQ(eight.m_DeltaTransform.m_flScale, 1.0f);
	EXPECT_FLOAT_EQ(eight.m_DeltaTransform.m_vPosition.y, 2.0f);
	EXPECT_STREQ(eight.m_LocatorName.Get(), "12");
}

TEST(LocatorConfig, DefaultsAreLeftOutWhenSaving)
{
	SmartPropLocatorConfig_t config;
	config.m_LocatorName.Set("grip");
	// The expected text is parsed and printed again, so both sides share one formatting and differ
	// only in content.
	EXPECT_EQ(SaveConfig(config), KV3Text(ParseKV3("{ m_LocatorName = \"grip\" }")));
	config.m_flDeltaValue = 2.0f;
	config.m_vDeltaMin = Vector{0.0f, 1.0f, 0.0f};
	const SmartPropLocatorConfig_t loaded = LoadConfig(SaveConfig(config).c_str());
	EXPECT_FLOAT_EQ(loaded.m_flDeltaValue, 2.0f);
	EXPECT_FLOAT_EQ(loaded.m_vDeltaMin.y, 1.0f);
	EXPECT_EQ(SaveConfig(loaded), SaveConfig(config));
}
} // namespace
