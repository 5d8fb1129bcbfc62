/* do_nothing(email, *, allow_smtputf8=True): an extension function with the calling
 * convention of quillet's entry points that ignores its arguments and returns True. Timed
 * beside them, it shows what the interpreter alone charges for a call, positionally and with
 * a keyword. Built by scripts/bench.sh; the benchmark runs without it when it is missing. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyObject* do_nothing(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    (void)self;
    (void)args;
    (void)nargs;
    (void)kwnames;
    Py_RETURN_TRUE;
}

static PyMethodDef methods[] = {
    {"do_nothing", (PyCFunction)(void (*)(void))do_nothing, METH_FASTCALL | METH_KEYWORDS,
     "do_nothing(email, *, allow_smtputf8=True)\n--\n\nReturns True."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, .m_name = "call_floor", .m_size = -1, .m_methods = methods};

PyMODINIT_FUNC PyInit_call_floor(void) { return PyModule_Create(&module); }
