// The one function the WebAssembly module imports from the JavaScript that loads it
// (core.js supplies it as env.talpiren_warning): the warning presentation. Declared here
// so that the linker leaves it as an import.
mergeInto(LibraryManager.library, {
  talpiren_warning: function (text, caption, row) {},
});
