// The shared empty sequence.
#include <toolrenderutils/modellib/sequence.h>

namespace
{
CEmptySequence s_EmptySequence(kEmptySequenceIdentifier);
} // namespace

ISequence* GetEmptySequence()
{
	return &s_EmptySequence;
}
