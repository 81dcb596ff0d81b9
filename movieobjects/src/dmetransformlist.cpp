// Transform lists and animation lists.
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmetransformlist.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers two list elements, one of transforms and one of channels clips, and binds the array
// attribute behind each. Both getters hand the index straight to that array, so indices follow the
// order of the stored entries.
IMPLEMENT_DME_CLASS(DmeTransformList, CDmeTransformList, CDmElement)
IMPLEMENT_DME_CLASS(DmeAnimationList, CDmeAnimationList, CDmElement)

void CDmeTransformList::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Transforms.Init(this, "transforms");
}

CDmeTransform* CDmeTransformList::GetTransform(int i) const
{
	return m_Transforms.Element(i);
}

CDmeChannelsClip* CDmeAnimationList::GetAnimation(int i) const
{
	return m_Animations.Element(i);
}

void CDmeAnimationList::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Animations.Init(this, "animations");
}
