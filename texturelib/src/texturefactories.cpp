// Factory registrations of the texture descriptor and image elements, linked at the head of list 0 in this order.
#include <datamodel/dmelementfactory.h>
#include <texturelib/dmetexture.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeImageProcessor, CDmeImageProcessor, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeInputTexture, CDmeInputTexture, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeTextureOutputChannel, CDmeTextureOutputChannel, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeZtex, CDmeZtex, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeImageArray, CDmeImageArray, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeImage, CDmeImage, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeTextureFrame, CDmeTextureFrame, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeTexture, CDmeTexture, void, 0)

void LinkTextureElementFactories()
{
}
