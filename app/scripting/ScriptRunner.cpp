#include "app/scripting/ScriptRunner.h"

#include <pybind11/embed.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/scripting/ScriptBinding.h"

namespace py = pybind11;

namespace script_runner_cpp {

// The status sys.exit asked for, by the interpreter's own rule: None is 0, a
// whole number is itself, anything else is printed and gives 1. A number the
// system cannot hand on whole is printed and gives 1 too: only the lowest 8
// bits of a status reach the caller, so 256 (or -2**31, or any multiple of
// 256) would read as 0 and report a failed batch as a success, and -1 as 255.
// Never throws, so that a script always ends the program.
int ExitStatusOf(PyObject* code) {
    if (!code || code == Py_None) return 0;
    if (PyLong_Check(code)) {
        int overflow = 0;
        const long long status = PyLong_AsLongLongAndOverflow(code, &overflow);
        if (overflow == 0 && !PyErr_Occurred() && status >= 0 && status <= 255) return static_cast<int>(status);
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

// The status of a script that an uncaught KeyboardInterrupt ended, as a shell
// reports a program that Ctrl+C stopped.
constexpr int kInterruptedStatus = 130;

// The end of a script that raised: SystemExit gives its status; any other
// exception is printed with its traceback and gives 1, KeyboardInterrupt 130.
// Takes the error as the interpreter left it: `sys.exit((3,))` leaves the
// tuple itself, which python3 prints (status 1), where the exception made of
// it would hold 3.
int StatusOfRaised() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    if (type && PyErr_GivenExceptionMatches(type, PyExc_SystemExit)) {
        py::object code = py::reinterpret_steal<py::object>(value);
        Py_XDECREF(type);
        Py_XDECREF(trace);
        if (code && PyExceptionInstance_Check(code.ptr())) {
            PyObject* inner = PyObject_GetAttrString(code.ptr(), "code");
            if (inner)
                code = py::reinterpret_steal<py::object>(inner);
            else
                PyErr_Clear();
        }
        return ExitStatusOf(code.ptr());
    }
    const bool interrupted = type && PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt);
    PyErr_Restore(type, value, trace);
    // Not kept in sys.last_traceback: the frames would hold the script's
    // objects until the interpreter ends.
    PyErr_PrintEx(0);
    return interrupted ? kInterruptedStatus : 1;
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
        globals["__cached__"] = py::none();
        // Read as python3 reads a script: the bytes of the file in their own
        // coding, the name as the system gives it (not necessarily UTF-8).
        FILE* file = std::fopen(request.path.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "pendula3d: cannot read %s: %s\n", request.path.c_str(), std::strerror(errno));
            return 2;
        }
        PyObject* result = PyRun_FileExFlags(file, request.path.c_str(), Py_file_input, globals.ptr(), globals.ptr(),
                                             1, nullptr);
        if (!result) return StatusOfRaised();
        Py_DECREF(result);
        return 0;
    } catch (py::error_already_set& failure) {
        failure.restore();
        return StatusOfRaised();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pendula3d: %s\n", failure.what());
        return 1;
    }
}

}  // namespace script_runner_cpp

bool CanReadScript(const std::string& path, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (path.empty()) return refuse("no script given");
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return refuse("no such file: " + path);
        return refuse("cannot read " + path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) return refuse(path + " is a folder, not a script");
    // A FIFO would hold the program until something writes to it.
    if (!S_ISREG(status.st_mode)) return refuse(path + " is not a regular file (a FIFO, a device or a socket), not a script");
    if (::access(path.c_str(), R_OK) != 0) return refuse("cannot read " + path + ": " + std::strerror(errno));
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
            // as it ends any other, unless the script takes it (importing
            // signal gives Ctrl+C to Python, whose KeyboardInterrupt stops
            // even a blocking call).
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
