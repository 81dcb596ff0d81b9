// Sounds, game sounds and sound events.
#include <movieobjects/dmedag.h>
#include <movieobjects/dmesound.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers the sound element types and binds their attributes on construction. The game sound and
// the sound event both derive from the plain sound, so running the base OnConstruction first gives
// them the two name attributes before their own are added.
IMPLEMENT_DME_CLASS(DmeSound, CDmeSound, CDmElement)
IMPLEMENT_DME_CLASS(DmeGameSound, CDmeGameSound, CDmeSound)
IMPLEMENT_DME_CLASS(DmeSoundEvent, CDmeSoundEvent, CDmeSound)

void CDmeSound::OnConstruction()
{
	BaseClass::OnConstruction();
	m_SoundName.Init(this, "soundname");
	m_GameSoundName.Init(this, "gameSoundName");
}

void CDmeGameSound::OnConstruction()
{
	BaseClass::OnConstruction();
	m_flVolume.Init(this, "volume");
	m_nLevel.Init(this, "level");
	m_nPitch.Init(this, "pitch");
	m_bStatic.Init(this, "static");
	m_nChannel.Init(this, "channel");
	m_nFlags.Init(this, "flags");
	m_vOrigin.Init(this, "origin");
	m_vDirection.Init(this, "direction");
}

CDmeDag* CDmeSoundEvent::GetSourceDag() const
{
	// Resolves the sourceDag reference at the time of the call instead of keeping a pointer.
	return m_SourceDag.GetElement();
}

void CDmeSoundEvent::OnConstruction()
{
	BaseClass::OnConstruction();
	m_SoundEventScript.Init(this, "soundEventScript");
	m_SourceDag.Init(this, "sourceDag");
	// Of the attributes bound here this one alone gets an explicit default: a new event starts at
	// -1, not 0.
	m_nRandomSeed.InitAndSet(this, "randomSeed", -1);
	m_ReplacedSoundEvents.Init(this, "replacedSoundEvents");
	m_ReplacedZsnds.Init(this, "replacedZsnds");
	m_ReplacedParentField.Init(this, "replacedParentField");
	m_ReplacedParentIndex.Init(this, "replacedParentIndex");
}
