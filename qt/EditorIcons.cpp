/*
 * Registers the compiled-in icon resource from the global namespace, as Q_INIT_RESOURCE requires.
 */
#include "qt/EditorIcons.h"

#include <QtGlobal>

void initEditorIcons()
{
	Q_INIT_RESOURCE(EditorIcons);
}
