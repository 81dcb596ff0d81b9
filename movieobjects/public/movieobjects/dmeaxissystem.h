// The axis system of a model: which way is up and forward, and the handedness of its coordinates.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeAxisSystem : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeAxisSystem, CDmElement)

public:
	void OnConstruction() override;

	int GetUpAxis() const { return m_nUpAxis; }
	int GetForwardParity() const { return m_nForwardParity; }
	int GetCoordSys() const { return m_nCoordSys; }

private:
	CDmVar<int> m_nUpAxis;
	CDmVar<int> m_nForwardParity;
	CDmVar<int> m_nCoordSys;
};
