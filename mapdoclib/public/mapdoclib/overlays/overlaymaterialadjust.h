// CMapDocMaterialAdjustStruct: the nine material adjustment values a static overlay carries (colour brightness,
// contrast and opacity, roughness, shading, normal strength, two override switches), edited as one embedded record
// of the overlay and packed into one 32-bit word for every projected vertex and build record.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapStaticOverlay;
class IBaseToolAttr;
class IToolAttr_Table;

class CMapDocMaterialAdjustStruct
{
public:
	static const char* ToolAttrTypeName() { return "CMapDocMaterialAdjustStruct"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out);

	CMapDocMaterialAdjustStruct() = default;
	// A copy carries the values only: the owner stays with the overlay the record is embedded in.
	CMapDocMaterialAdjustStruct(const CMapDocMaterialAdjustStruct& other) { CopyValuesFrom(other); }
	// Copies the nine values at once and re-projects the receiving overlay.
	CMapDocMaterialAdjustStruct& operator=(const CMapDocMaterialAdjustStruct& other);
	virtual ~CMapDocMaterialAdjustStruct() = default;
	virtual IToolAttr_Table* GetClassToolAttrTable() const;

	void SetOwner(CMapStaticOverlay* owner) { m_pOwner = owner; }
	CMapStaticOverlay* GetOwner() const { return m_pOwner; }

	// Setters store the value as given (the ranges are the editor's) and re-project the owner, even when the value
	// did not change.
	float GetColorBrightness() const { return m_flColorBrightness; }
	void SetColorBrightness(float value) { SetFloat(m_flColorBrightness, value); }
	float GetColorContrast() const { return m_flColorContrast; }
	void SetColorContrast(float value) { SetFloat(m_flColorContrast, value); }
	bool GetRoughnessMetalnessOverride() const { return m_bRoughnessMetalnessOverride; }
	void SetRoughnessMetalnessOverride(bool value);
	float GetColorAlpha() const { return m_flColorAlpha; }
	void SetColorAlpha(float value) { SetFloat(m_flColorAlpha, value); }
	float GetRoughnessBrightness() const { return m_flRoughnessBrightness; }
	void SetRoughnessBrightness(float value) { SetFloat(m_flRoughnessBrightness, value); }
	float GetRoughnessContrast() const { return m_flRoughnessContrast; }
	void SetRoughnessContrast(float value) { SetFloat(m_flRoughnessContrast, value); }
	float GetShadingAlpha() const { return m_flShadingAlpha; }
	void SetShadingAlpha(float value) { SetFloat(m_flShadingAlpha, value); }
	float GetNormalIntensity() const { return m_flNormalIntensity; }
	void SetNormalIntensity(float value) { SetFloat(m_flNormalIntensity, value); }
	bool GetNormalBlendOverride() const { return m_bNormalBlendOverride; }
	void SetNormalBlendOverride(bool value);

	// The packed word: four bits per float value (trunc(value x 15), low four bits kept), one bit per switch.
	uint32 Pack() const;

private:
	void SetFloat(float& member, float value);
	void CopyValuesFrom(const CMapDocMaterialAdjustStruct& other);
	void Reproject() const;

	CMapStaticOverlay* m_pOwner = nullptr;
	float m_flColorBrightness = 0.5f;
	float m_flColorContrast = 0.5f;
	bool m_bRoughnessMetalnessOverride = false;
	float m_flColorAlpha = 1.0f;
	float m_flRoughnessBrightness = 0.5f;
	float m_flRoughnessContrast = 0.5f;
	float m_flShadingAlpha = 1.0f;
	float m_flNormalIntensity = 0.75f;
	bool m_bNormalBlendOverride = true;
};

// One four-bit field of the packed word: trunc(value x 15) with its low four bits kept, so values outside 0 to 1
// wrap. A value that is not a number packs as 0 and huge values are held to the int range before truncation, so
// outside data never reaches an undefined conversion.
uint32 PackMaterialAdjustNibble(float value);
// The word of the overlay's adjustment record.
uint32 PackMaterialAdjustParams(const CMapStaticOverlay* overlay);
