// The files library's calls on a reader of quendarix._reader: a disk's
// file system opened once (quendarix._reader.FileVolume), its entries, and
// its files read, for the Python half (quendarix/files.py).
#ifndef QUENDARIX_PYTHON_FILES_BINDING_H
#define QUENDARIX_PYTHON_FILES_BINDING_H

#include <pybind11/pybind11.h>

#include "reader_object.h"

namespace quendarix_python {

// Adds FileVolume to the module and Reader.open_files to the reader's class.
void BindFiles(py::module_& module, py::class_<Reader>& reader);

}  // namespace quendarix_python

#endif  // QUENDARIX_PYTHON_FILES_BINDING_H
