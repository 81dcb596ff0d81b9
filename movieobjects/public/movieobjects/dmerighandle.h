// A rig handle: a DAG node recognised by its type, with nothing of its own.
#pragma once

#include <movieobjects/dmedag.h>

class CDmeRigHandle : public CDmeDag
{
	DME_ELEMENT_CLASS(CDmeRigHandle, CDmeDag)
};
