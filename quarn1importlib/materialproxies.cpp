/*
 * Turns proxy blocks of an old material into settings and expression strings on the new one.
 * Animated values go into its DynamicParams block, where the parameter name comes from the
 * caller's mapping table or, for the counter, is fixed. The scroll and transform functions split
 * the work by scroll angle: a numeric angle is handled from the scroll block alone, while the
 * angle "$detailfx" is left to the transform function, which joins it with the Sine block. Nothing
 * is kept between calls; all results go into the KeyValues passed in.
 */
#include <quarn1importlib/materialproxies.h>

#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/materialkeys.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr std::size_t kExpressionSize = 512;
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr const char* kDetailFx = "$detailfx";
// Takes the degree factor, the sine expression that yields the angle, and the rate twice, in that
// order. The doubled backslash puts a backslash and the letter n into the text rather than a line
// break, so the value stays on one line.
constexpr const char* kSineScrollFormat =
    "angle = %.6f * %s;\\nuv = frac( float2( %.3f * cos(angle), %.3f * sin(angle) ) * time() );\\nreturn uv;\\n";

// The string of a proxy's own key, "" when absent or a block.
const char* ProxyString(KeyValues* proxy, const char* key)
{
	KeyValues* found = proxy->FindKey(key);
	return found && !found->GetFirstSubKey() ? found->GetString() : "";
}

// Returns a pointer into the caller's table, or null when no row fits. With duplicate names the
// first row wins.
const ProxyVarMapping_t* FindRow(const char* oldVar, int rowCount, const ProxyVarMapping_t* map)
{
	for (int i = 0; i < rowCount; ++i)
	{
		if (Z_stricmp_fast(map[i].m_pOldVar, oldVar) == 0)
			return &map[i];
	}
	return nullptr;
}

// Looks only at direct children that are blocks themselves and returns the first of that name, so
// a second Sine or TextureScroll block has no effect.
KeyValues* FindProxyBlock(KeyValues* proxies, const char* name)
{
	for (KeyValues* block = proxies->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		if (Z_stricmp_fast(block->GetName(), name) == 0)
			return block;
	}
	return nullptr;
}

KeyValues* DynamicParamsOf(KeyValues* newMaterial)
{
	// The true argument has the block created when it is absent, which is why callers use the
	// result without a null test.
	return newMaterial->FindKey("DynamicParams", true);
}

// Into a buffer of kExpressionSize characters, cut to fit.
void FormatSineScroll(char* buffer, KeyValues* sine, float rate)
{
	char sineText[kExpressionSize];
	FormatSineProxyExpression(sineText, sizeof(sineText), sine);
	// Twice the size, so that the longest sine text, 511 characters, still fits together with the
	// fixed text and the numbers. The only cut is then the one made by the precision in the last
	// call, which leaves room for the terminator.
	char whole[2 * kExpressionSize];
	std::snprintf(whole, sizeof(whole), kSineScrollFormat, static_cast<double>(kDegreesToRadians), sineText,
	              static_cast<double>(rate), static_cast<double>(rate));
	std::snprintf(buffer, kExpressionSize, "%.*s", int(kExpressionSize - 1), whole);
}
} // namespace

// Maps the sine's range of -1 to 1 onto 0 to 1 and lets lerp stretch that to the minimum and
// maximum. With sinePeriod 2 and the other defaults the result is "lerp( 0.000, 1.000, ( 0.5f *
// sin( 3.142 * time() ) ) + 0.5f )". sineProxy must not be null; a result longer than the buffer
// is cut.
void FormatSineProxyExpression(char* buffer, std::size_t bufferSize, KeyValues* sineProxy)
{
	float period = sineProxy->GetFloat("sinePeriod", 1.0f);
	const float maximum = sineProxy->GetFloat("sineMax", 1.0f);
	const float minimum = sineProxy->GetFloat("sineMin", 0.0f);
	const float offset = sineProxy->GetFloat("timeOffset", 0.0f);
	// A period of zero would divide by zero below, so it counts as one second.
	if (period == 0.0f)
		period = 1.0f;
	const float frequency = static_cast<float>(2.0 * M_PI / static_cast<double>(period));
	if (offset == 0.0f)
		std::snprintf(buffer, bufferSize, "lerp( %.3f, %.3f, ( 0.5f * sin( %.3f * time() ) ) + 0.5f )",
		              static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(frequency));
	else
		std::snprintf(buffer, bufferSize, "lerp( %.3f, %.3f, ( 0.5f * sin( %.3f * ( time() - %.3f ) ) ) + 0.5f )",
		              static_cast<double>(minimum), static_cast<double>(maximum), static_cast<double>(frequency),
		              static_cast<double>(offset));
}

// Only the first counterproxy block counts. If its displayDigit is missing or negative, the
// function returns without writing anything and later blocks are not tried.
void ProcessCounterProxy(KeyValues* newMaterial, KeyValues* proxies)
{
	if (!newMaterial || !proxies)
		return;
	for (KeyValues* block = proxies->GetFirstTrueSubKey(); block; block = block->GetNextTrueSubKey())
	{
		if (Z_stricmp_fast(block->GetName(), "counterproxy") != 0)
			continue;
		const int digit = block->GetInt("displayDigit", -1);
		if (digit < 0)
			return;
		newMaterial->SetString("F_TEXTURE_ANIMATION", "1");
		newMaterial->SetString("F_TEXTURE_ANIMATION_MODE", "2");
		newMaterial->SetString("g_vAnimationGrid", "[4 10]");
		const float scale[2] = {4.0f, 10.0f};
		const float offset[2] = {-0.375f, 8.55f};
		const float center[2] = {0.875f, 0.95f};
		// The temporary string lives until the end of the statement, so the pointer from c_str()
		// is valid during the SetString call.
		newMaterial->SetString("g_vTexCoordScale", FormatVectorString(scale, 2).c_str());
		newMaterial->SetString("g_vTexCoordOffset", FormatVectorString(offset, 2).c_str());
		newMaterial->SetString("g_vTexCoordCenter", FormatVectorString(center, 2).c_str());
		char frame[64];
		// A displayDigit of 2 gives "$DisplayDigit2", a variable name that picks the frame at run
		// time instead of a fixed frame number.
		std::snprintf(frame, sizeof(frame), "$DisplayDigit%d", digit);
		DynamicParamsOf(newMaterial)->SetString("g_flAnimationFrame", frame);
		return;
	}
}

void ProcessTextureScrollProxy(KeyValues* newMaterial, KeyValues* proxies, KeyValues* scrollProxy, int rowCount,
                               const ProxyVarMapping_t* map)
{
	if (!newMaterial || !proxies || !scrollProxy)
		return;
	// An angle driven by the sine needs the Sine block too, so ProcessTextureTransformProxy writes
	// that offset. Going on here would read "$detailfx" as a number.
	if (Z_stricmp_fast(ProxyString(scrollProxy, "texturescrollangle"), kDetailFx) == 0)
		return;
	const char* variable = ProxyString(scrollProxy, "textureScrollVar");
	const ProxyVarMapping_t* row = FindRow(variable, rowCount, map);
	if (!row)
	{
		// A scroll on the bump transform is dropped silently; another variable without a row is
		// reported.
		if (Z_stricmp_fast(variable, "$BUMPTRANSFORM") != 0)
			Log_Warning(LOG_ZMTTOZMAT, "Trying to import texture scroll proxy to unsupported var \"%s\"!\n", variable);
		return;
	}
	const float rate = scrollProxy->GetFloat("textureScrollRate", 1.0f);
	const float angle = scrollProxy->GetFloat("textureScrollAngle", 0.0f);
	const float scale = scrollProxy->GetFloat("textureScale", 1.0f);
	KeyValues* params = DynamicParamsOf(newMaterial);
	// An angle taken from a sine ("$detailfx") was turned away above, so the angle here is a number.
	if (rate != 0.0f)
	{
		char expression[kExpressionSize];
		// The direction is split into u and v speeds once, at import. Rate 0.5 at 60 degrees gives
		// "frac( float2( 0.250, 0.433 ) * time() )"; frac keeps the offset within one texture
		// repeat.
		const float radians = angle * kDegreesToRadians;
		std::snprintf(expression, sizeof(expression), "frac( float2( %.3f, %.3f ) * time() )",
		              static_cast<double>(std::cos(radians) * rate), static_cast<double>(std::sin(radians) * rate));
		params->SetString(row->m_pOffsetParam, expression);
	}
	// A scale of one changes nothing, so the parameter is left unwritten. The same number serves
	// both axes.
	if (scale != 1.0f)
	{
		char expression[kExpressionSize];
		std::snprintf(expression, sizeof(expression), "float2( %.3f, %.3f )", static_cast<double>(scale),
		              static_cast<double>(scale));
		params->SetString(row->m_pScaleParam, expression);
	}
}

void ProcessTextureTransformProxy(KeyValues* newMaterial, KeyValues* proxies, KeyValues* transformProxy, int rowCount,
                                  const ProxyVarMapping_t* map)
{
	if (!newMaterial || !proxies || !transformProxy)
		return;
	const char* variable = ProxyString(transformProxy, "resultVar");
	const ProxyVarMapping_t* row = FindRow(variable, rowCount, map);
	if (!row)
	{
		Log_Warning(LOG_ZMTTOZMAT, "Trying to import texture transform proxy to unsupported var \"%s\"!\n", variable);
		return;
	}
	// The transform block only names variables; the numbers come from the Sine and TextureScroll
	// blocks beside it, so both must be present before anything is written.
	KeyValues* sine = FindProxyBlock(proxies, "Sine");
	if (!sine)
	{
		Log_Warning(LOG_ZMTTOZMAT, "Cannot import texture transform proxy without sine proxy.\n");
		return;
	}
	KeyValues* scroll = FindProxyBlock(proxies, "TextureScroll");
	if (!scroll)
	{
		Log_Warning(LOG_ZMTTOZMAT, "Cannot import texture transform proxy without texture scroll proxy.\n");
		return;
	}
	const float rate = scroll->GetFloat("textureScrollRate", 1.0f);
	KeyValues* params = DynamicParamsOf(newMaterial);
	// The three blocks are linked only through the shared variable: the sine must write
	// "$detailfx" and the scroll must read its angle from it. A rate of zero gives no motion to
	// express.
	if (rate != 0.0f && Z_stricmp_fast(ProxyString(scroll, "textureScrollAngle"), kDetailFx) == 0 &&
	    Z_stricmp_fast(ProxyString(sine, "resultVar"), kDetailFx) == 0)
	{
		char expression[kExpressionSize];
		FormatSineScroll(expression, sine, rate);
		params->SetString(row->m_pOffsetParam, expression);
		if (Z_stricmp_fast(ProxyString(transformProxy, "rotateVar"), kDetailFx) == 0)
		{
			// The rotation takes the bare sine expression, without the scroll wrapper that the
			// offset needs.
			char sineText[kExpressionSize];
			FormatSineProxyExpression(sineText, sizeof(sineText), sine);
			params->SetString(row->m_pRotationParam, sineText);
			return;
		}
	}
	Log_Warning(LOG_ZMTTOZMAT, "Cannot import texture scroll proxy using $detailfx!\n");
}
