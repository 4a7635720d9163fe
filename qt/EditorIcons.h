#pragma once

/// Registers the world editor's node-type icons (":/aboutdialog/icons/editor_*.png"). Their resource object
/// sits in a static library, so a user must reference it once for the linker to keep it; repeated calls are
/// harmless.
void initEditorIcons();
