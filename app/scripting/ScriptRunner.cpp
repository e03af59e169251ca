#include "app/scripting/ScriptRunner.h"

#include <pybind11/embed.h>
#include <pybind11/eval.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "app/scripting/ScriptBinding.h"

namespace py = pybind11;

namespace script_runner_cpp {

// The status sys.exit asked for, by the interpreter's own rule: None is 0, a
// whole number is itself, anything else is printed and gives 1. A number
// beyond a C int is printed and gives 1 too: cut down to an int it could
// read as 0 and report a failed batch as a success. Never throws, so that a
// script always ends the program.
int ExitStatusOf(PyObject* code) {
    if (code == Py_None) return 0;
    if (PyLong_Check(code)) {
        int overflow = 0;
        const long long status = PyLong_AsLongLongAndOverflow(code, &overflow);
        if (overflow == 0 && !PyErr_Occurred() && status >= std::numeric_limits<int>::min() &&
            status <= std::numeric_limits<int>::max())
            return static_cast<int>(status);
        PyErr_Clear();
    }
    PyObject* stream = PySys_GetObject("stderr");  // borrowed
    if (!stream || stream == Py_None || PyFile_WriteObject(code, stream, Py_PRINT_RAW) < 0 ||
        PyFile_WriteString("\n", stream) < 0) {
        PyErr_Clear();
        std::fputs("pendula3d: the script asked to exit with a status that is no number\n", stderr);
    }
    return 1;
}

// A name from the system (a path, an argument) as Python's own command
// reads it: bytes that are no text in the file system's encoding come as
// surrogate escapes, which name the same file again.
py::str SystemText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

void FlushStandardStreams() {
    py::module_ sys = py::module_::import("sys");
    for (const char* name : {"stdout", "stderr"}) {
        py::object stream = sys.attr(name);
        if (!stream.is_none() && py::hasattr(stream, "flush")) stream.attr("flush")();
    }
}

// The end of a script as python's own shutdown has it: output flushed, the
// script's other threads waited for, the atexit handlers run, then __main__
// let go as garbage, so that the finalizers (__del__) of its objects run
// while its names still stand. Application and the documents are still
// there for all of them; the caller closes the documents only after. Every
// object the script held then goes before the interpreter does.
void EndAsPythonDoes() {
    FlushStandardStreams();
    py::object modules = py::module_::import("sys").attr("modules");
    if (modules.contains("threading")) modules["threading"].attr("_shutdown")();
    py::module_::import("atexit").attr("_run_exitfuncs")();
    FlushStandardStreams();
    py::object main = modules.attr("pop")("__main__", py::none());
    py::object gc = py::module_::import("gc");
    if (!main.is_none()) {
        py::object left = py::module_::import("weakref").attr("ref")(main);
        main = py::none();
        gc.attr("collect")();
        // Held from elsewhere (a thread, another module): its names go now.
        main = left();
        if (!main.is_none()) main.attr("__dict__").attr("clear")();
        main = py::none();
    }
    modules.attr("pop")("pendula3d", py::none());
    gc.attr("collect")();
    FlushStandardStreams();
}

// Runs the script in the interpreter that is up; the exit status.
int RunInInterpreter(const ScriptRequest& request) {
    try {
        py::module_ module = script_binding::MakeModule();
        py::object application = script_binding::Wrap(request.application);
        module.attr("Application") = application;

        py::module_ sys = py::module_::import("sys");
        py::list argv;
        argv.append(SystemText(request.path));
        for (const std::string& arg : request.args) argv.append(SystemText(arg));
        sys.attr("argv") = argv;
        // As the interpreter's own command does: the script's folder first,
        // so that it imports its neighbours.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(request.path, error).parent_path();
        sys.attr("path").attr("insert")(0, SystemText(folder.string()));

        py::dict globals = py::module_::import("__main__").attr("__dict__");
        globals["Application"] = application;
        globals["__file__"] = SystemText(request.path);
        py::eval_file(request.path, globals);
        return 0;
    } catch (py::error_already_set& failure) {
        if (failure.matches(PyExc_SystemExit)) {
            py::object code = py::getattr(failure.value(), "code", py::none());
            return ExitStatusOf(code.ptr());
        }
        failure.restore();
        // Not kept in sys.last_traceback: the frames would hold the script's
        // objects until the interpreter ends.
        PyErr_PrintEx(0);
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pendula3d: %s\n", failure.what());
        return 1;
    }
}

}  // namespace script_runner_cpp

bool CanReadScript(const std::string& path, std::string* why) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        if (why) *why = path.empty() ? "no script given" : "no such file: " + path;
        return false;
    }
    if (!std::ifstream(path)) {
        if (why) *why = "cannot read " + path;
        return false;
    }
    return true;
}

int RunScript(const ScriptRequest& request) {
    std::string why;
    if (!CanReadScript(request.path, &why)) {
        std::fprintf(stderr, "pendula3d: %s\n", why.c_str());
        return 2;
    }
    int status = 1;
    try {
        {
            // Without Python's signal handlers: an interrupt ends the program
            // as it ends any other.
            py::scoped_interpreter interpreter(false);
            status = script_runner_cpp::RunInInterpreter(request);
            try {
                script_runner_cpp::EndAsPythonDoes();
            } catch (py::error_already_set& failure) {
                failure.restore();
                PyErr_PrintEx(0);
            }
            script_binding::EndModule();
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pendula3d: the script's interpreter failed: %s\n", failure.what());
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
