// Sounds: what a sound clip plays: a sound file, a named game sound with its playback parameters, or a sound event
// with its script and the replacements made when it was converted. Data only.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeDag;

class CDmeSound : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeSound, CDmElement)

public:
	void OnConstruction() override;

	const char* GetSoundName() const { return m_SoundName.GetString(); }
	const char* GetGameSoundName() const { return m_GameSoundName.GetString(); }

private:
	CDmVar<CUtlSymbolLarge> m_SoundName;
	CDmVar<CUtlSymbolLarge> m_GameSoundName;
};

class CDmeGameSound : public CDmeSound
{
	DME_ELEMENT_CLASS(CDmeGameSound, CDmeSound)

public:
	void OnConstruction() override;

	float GetVolume() const { return m_flVolume; }
	int GetLevel() const { return m_nLevel; }
	int GetPitch() const { return m_nPitch; }
	bool IsStatic() const { return m_bStatic; }
	int GetChannel() const { return m_nChannel; }
	int GetFlags() const { return m_nFlags; }
	const Vec3D<float>& GetOrigin() const { return m_vOrigin; }
	const Vec3D<float>& GetDirection() const { return m_vDirection; }

private:
	CDmVar<float> m_flVolume;
	CDmVar<int> m_nLevel;
	CDmVar<int> m_nPitch;
	CDmVar<bool> m_bStatic;
	CDmVar<int> m_nChannel;
	CDmVar<int> m_nFlags;
	CDmVar<Vec3D<float>> m_vOrigin;
	CDmVar<Vec3D<float>> m_vDirection;
};

class CDmeSoundEvent : public CDmeSound
{
	DME_ELEMENT_CLASS(CDmeSoundEvent, CDmeSound)

public:
	void OnConstruction() override;

	const char* GetSoundEventScript() const { return m_SoundEventScript.GetString(); }
	CDmeDag* GetSourceDag() const;
	bool SetSourceDag(const CDmElement* pDag) { return m_SourceDag.Set(pDag); }
	int GetRandomSeed() const { return m_nRandomSeed; }
	// The four "replaced" arrays run parallel: entry i of each describes one replacement.
	int ReplacementCount() const { return m_ReplacedSoundEvents.Count(); }

private:
	CDmVar<CUtlSymbolLarge> m_SoundEventScript;
	CDmElementVar<CDmeDag> m_SourceDag;
	CDmVar<int> m_nRandomSeed;
	CDmArrayVar<CUtlSymbolLarge> m_ReplacedSoundEvents;
	CDmArrayVar<CUtlSymbolLarge> m_ReplacedZsnds;
	CDmArrayVar<CUtlSymbolLarge> m_ReplacedParentField;
	CDmArrayVar<int> m_ReplacedParentIndex;
};
