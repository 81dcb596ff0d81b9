// Transform lists (a stored pose: one transform per joint, used for a model's base states) and animation lists (the
// channel clips that make up a model's animations).
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeTransform;
class CDmeChannelsClip;

class CDmeTransformList : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTransformList, CDmElement)

public:
	void OnConstruction() override;

	int GetTransformCount() const { return m_Transforms.Count(); }
	CDmeTransform* GetTransform(int i) const;
	int AddTransform(const CDmElement* pTransform) { return m_Transforms.AddToTail(pTransform); }

private:
	CDmElementArrayVar<CDmeTransform> m_Transforms;
};

class CDmeAnimationList : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeAnimationList, CDmElement)

public:
	void OnConstruction() override;

	int GetAnimationCount() const { return m_Animations.Count(); }
	CDmeChannelsClip* GetAnimation(int i) const;
	int AddAnimation(const CDmElement* pClip) { return m_Animations.AddToTail(pClip); }

private:
	CDmElementArrayVar<CDmeChannelsClip> m_Animations;
};
