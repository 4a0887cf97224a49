"""Mouse and key input and a close request sent to a window of the X display through libX11's
XSendEvent (ctypes), so a test can play with the mouse and keys in a window under Xvfb without
xdotool or the XTEST extension. libX11 comes with SDL2. SDL places a button press where the last motion
event left the pointer, so a press or release is sent after a motion to the same point."""
import ctypes
import ctypes.util

KEY_PRESS, KEY_RELEASE, BUTTON_PRESS, BUTTON_RELEASE, MOTION_NOTIFY, CLIENT_MESSAGE = 2, 3, 4, 5, 6, 33
KEY_PRESS_MASK, KEY_RELEASE_MASK = 1 << 0, 1 << 1
BUTTON_PRESS_MASK, BUTTON_RELEASE_MASK, POINTER_MOTION_MASK = 1 << 2, 1 << 3, 1 << 6
# X key symbols (X11/keysymdef.h).
XK_SPACE, XK_RETURN, XK_ESCAPE, XK_1, XK_2 = 0x20, 0xFF0D, 0xFF1B, 0x31, 0x32
BUTTON1_MASK = 1 << 8
_ulong, _int, _ptr = ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p

# The leading fields every X event shares, then those of button and motion events.
_HEAD = [("type", _int), ("serial", _ulong), ("send_event", _int), ("display", _ptr),
         ("window", _ulong)]
_POINTER = _HEAD + [("root", _ulong), ("subwindow", _ulong), ("time", _ulong), ("x", _int),
                    ("y", _int), ("x_root", _int), ("y_root", _int), ("state", ctypes.c_uint)]


class _Button(ctypes.Structure):
    _fields_ = _POINTER + [("button", ctypes.c_uint), ("same_screen", _int)]


class _Key(ctypes.Structure):
    _fields_ = _POINTER + [("keycode", ctypes.c_uint), ("same_screen", _int)]


class _Motion(ctypes.Structure):
    _fields_ = _POINTER + [("is_hint", ctypes.c_char), ("same_screen", _int)]


class _Client(ctypes.Structure):
    _fields_ = _HEAD + [("message_type", _ulong), ("format", _int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("button", _Button), ("key", _Key), ("motion", _Motion), ("client", _Client),
                ("pad", ctypes.c_long * 24)]


class Display:
    """The display named by $DISPLAY."""

    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = _ptr
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = _ulong
        x.XDefaultRootWindow.argtypes = [_ptr]
        x.XQueryTree.argtypes = [_ptr, _ulong, ctypes.POINTER(_ulong), ctypes.POINTER(_ulong),
                                 ctypes.POINTER(ctypes.POINTER(_ulong)), ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [_ptr, _ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XSendEvent.argtypes = [_ptr, _ulong, _int, ctypes.c_long, ctypes.POINTER(_Event)]
        x.XInternAtom.restype = _ulong
        x.XInternAtom.argtypes = [_ptr, ctypes.c_char_p, _int]
        x.XFlush.argtypes = [_ptr]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [_ptr, _ulong]
        x.XFree.argtypes = [_ptr]
        x.XCloseDisplay.argtypes = [_ptr]
        # A window can close between being listed and being asked its name (the game opens and
        # closes windows as it starts): Xlib's default handler would end this process on
        # BadWindow. This handler counts errors instead, so a vanished window is skipped.
        self.errors = 0

        def on_error(display, event):
            self.errors += 1
            return 0
        self._on_error = ctypes.CFUNCTYPE(_int, _ptr, _ptr)(on_error)
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(ctypes.cast(self._on_error, ctypes.c_void_p))
        self._x = x
        self._d = x.XOpenDisplay(None)
        if not self._d:
            raise RuntimeError("cannot open the X display")
        self._root = x.XDefaultRootWindow(self._d)

    def close_display(self):
        self._x.XCloseDisplay(self._d)

    def find(self, title):
        """The first window with that title, or None."""
        pending = [self._root]
        while pending:
            w = pending.pop(0)
            name = ctypes.c_char_p()
            if w != self._root and self._x.XFetchName(self._d, w, ctypes.byref(name)):
                found = name.value == title.encode()
                self._x.XFree(name)
                if found:
                    return w
            root, parent = _ulong(), _ulong()
            kids, n = ctypes.POINTER(_ulong)(), ctypes.c_uint()
            if self._x.XQueryTree(self._d, w, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(kids), ctypes.byref(n)):
                pending += [kids[i] for i in range(n.value)]
                if kids:
                    self._x.XFree(kids)
        return None

    def _send(self, window, event, mask):
        self._x.XSendEvent(self._d, window, 1, mask, ctypes.byref(event))
        self._x.XFlush(self._d)

    def _pointer(self, part, kind, window, x, y, state):
        part.type, part.display, part.window, part.root = kind, self._d, window, self._root
        part.x, part.y, part.state, part.same_screen = x, y, state, 1

    def move(self, window, x, y, held=False):
        e = _Event()
        self._pointer(e.motion, MOTION_NOTIFY, window, x, y, BUTTON1_MASK if held else 0)
        self._send(window, e, POINTER_MOTION_MASK)

    def press(self, window, x, y):
        e = _Event()
        self._pointer(e.button, BUTTON_PRESS, window, x, y, 0)
        e.button.button = 1
        self._send(window, e, BUTTON_PRESS_MASK)

    def release(self, window, x, y):
        e = _Event()
        self._pointer(e.button, BUTTON_RELEASE, window, x, y, BUTTON1_MASK)
        e.button.button = 1
        self._send(window, e, BUTTON_RELEASE_MASK)

    def key(self, window, keysym):
        """A key pressed and released (the pointer's place means nothing to a key)."""
        code = self._x.XKeysymToKeycode(self._d, keysym)
        for kind, mask in ((KEY_PRESS, KEY_PRESS_MASK), (KEY_RELEASE, KEY_RELEASE_MASK)):
            e = _Event()
            self._pointer(e.key, kind, window, 0, 0, 0)
            e.key.keycode = code
            self._send(window, e, mask)

    def ask_to_close(self, window):
        """What a window manager's close button sends."""
        e = _Event()
        c = e.client
        c.type, c.display, c.window, c.format = CLIENT_MESSAGE, self._d, window, 32
        c.message_type = self._x.XInternAtom(self._d, b"WM_PROTOCOLS", 0)
        c.data[0] = self._x.XInternAtom(self._d, b"WM_DELETE_WINDOW", 0)
        self._send(window, e, 0)
