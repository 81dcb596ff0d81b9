// The text layout service ("TextLayout_001"): the screen rectangle of a text, its glyphs laid out, and the glyphs
// drawn. An engine service outside the tools, reached through GetTextLayout() (toolrenderutils/renderservices.h);
// absent here, so text draws nothing.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#define TEXT_LAYOUT_INTERFACE_VERSION "TextLayout_001"

class IRenderContext;

// The parameters of one text, as text objects keep them and the service reads them: packed (the two colours follow
// the byte before them directly). What each value means is the service's; the render context fills the origin,
// both colours and the style.
#pragma pack(push, 1)
struct TextSceneParams_t
{
	float m_vOrigin[2] = {0.0f, 0.0f}; // screen position, or the two floats of world text
	int32 m_nValue0 = 0;
	int32 m_nAlignX = 3;
	int32 m_nAlignY = 3;
	int32 m_nStyle = 0; // the view's text style value
	uint8 m_nFlag0 = 0;
	uint8 m_Color[4] = {255, 255, 255, 255};
	uint8 m_Color2[4] = {255, 255, 255, 255};
	uint8 m_nFlag1 = 0;
	int32 m_nValue1 = 0;
	uint8 m_nFlag2 = 0;
	float m_flScale = 1.0f;
	matrix3x4_t m_Transform = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
};
#pragma pack(pop)
static_assert(sizeof(TextSceneParams_t) == 91);

// The reference height texts are laid out against.
constexpr float TEXT_LAYOUT_REFERENCE_HEIGHT = 480.0f;

// One glyph as laid out; its content is the service's.
struct TextLayoutGlyph_t
{
	uint32 m_nCodePoint = 0;
	float m_flX = 0.0f;
	float m_flY = 0.0f;
};

class ITextLayout
{
public:
	virtual void GetTextRect(const TextSceneParams_t& params, Vector2D& cornerA, Vector2D& cornerB) = 0;
	virtual void LayOutText(CUtlVector<TextLayoutGlyph_t>& glyphs, const TextSceneParams_t& params, const char* text,
		float referenceHeight) = 0;
	virtual void DrawLaidOutText(IRenderContext* context, const CUtlVector<TextLayoutGlyph_t>& glyphs) = 0;

protected:
	~ITextLayout() = default;
};
