'''polkit authority for the user verification tests

Answers CheckAuthorization as polkitd does for an auth_self action: registered actions only, the
subject checked against /proc like polkitd checks it, and one of the outcomes polkitd gives.
Parameters: "answer" (authorized, denied, dismissed, no-agent, error, hang), "actions", and
"listing" (ok, error, hang): how EnumerateActions answers.
'''

import os

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.PolicyKit1'
MAIN_OBJ = '/org/freedesktop/PolicyKit1/Authority'
MAIN_IFACE = 'org.freedesktop.PolicyKit1.Authority'
SYSTEM_BUS = True

ERROR_FAILED = 'org.freedesktop.PolicyKit1.Error.Failed'
ERROR_CANCELLED = 'org.freedesktop.PolicyKit1.Error.Cancelled'


def load(mock, parameters):
    mock.answer = parameters.get('answer', 'authorized')
    mock.actions = parameters.get('actions', ['id.norvi.desktop.verify-user'])
    mock.listing = parameters.get('listing', 'ok')
    mock.checks = []
    mock.hanging = {}
    mock.cancelled = []


def subject_problem(kind, props):
    '''What polkitd would object to in the subject, or None.'''
    if kind == 'system-bus-name':
        return None if isinstance(props.get('name'), dbus.String) else 'no name'
    if kind != 'unix-process':
        return 'unknown subject kind'
    pid, start, uid = props.get('pid'), props.get('start-time'), props.get('uid')
    if not isinstance(pid, dbus.UInt32) or not isinstance(start, dbus.UInt64):
        return 'pid must be u and start-time t'
    if uid is not None and not isinstance(uid, dbus.Int32):
        return 'uid must be i'
    try:
        with open(f'/proc/{int(pid)}/stat', encoding='utf-8') as stat:
            data = stat.read()
    except OSError:
        return 'no such process'
    if int(data[data.rindex(')') + 2:].split()[19]) != int(start):
        return 'start time mismatch'
    if uid is not None and os.stat(f'/proc/{int(pid)}').st_uid != int(uid):
        return 'uid mismatch'
    return None


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='a(ssssssuuua{ss})',
                     async_callbacks=('ok_cb', 'err_cb'))
def EnumerateActions(self, _locale, ok_cb, err_cb):
    if self.listing == 'error':
        err_cb(dbus.exceptions.DBusException('internal error', name=ERROR_FAILED))
        return
    if self.listing == 'hang':
        return
    ok_cb([(a, 'Confirm it is you', 'message', 'Norvi', '', '', dbus.UInt32(2), dbus.UInt32(2),
             dbus.UInt32(2), dbus.Dictionary({}, signature='ss')) for a in self.actions])


@dbus.service.method(MAIN_IFACE, in_signature='(sa{sv})sa{ss}us', out_signature='(bba{ss})',
                     async_callbacks=('ok_cb', 'err_cb'))
def CheckAuthorization(self, subject, action_id, details, flags, cancellation_id, ok_cb, err_cb):
    kind, props = subject
    self.checks.append((kind, action_id, dict(details), int(flags), cancellation_id))
    if action_id not in self.actions:
        err_cb(dbus.exceptions.DBusException(f'Action {action_id} is not registered', name=ERROR_FAILED))
        return
    problem = subject_problem(kind, props)
    if problem:
        err_cb(dbus.exceptions.DBusException(problem, name=ERROR_FAILED))
        return
    details = dbus.Dictionary({}, signature='ss')
    if self.answer == 'hang':
        self.hanging[cancellation_id] = err_cb
    elif self.answer == 'authorized':
        ok_cb((True, False, details))
    elif self.answer == 'denied':
        ok_cb((False, False, details))
    elif self.answer == 'dismissed':
        details['polkit.dismissed'] = 'true'
        ok_cb((False, False, details))
    elif self.answer == 'no-agent':
        ok_cb((False, True, details))
    else:
        err_cb(dbus.exceptions.DBusException('internal error', name=ERROR_FAILED))


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='')
def CancelCheckAuthorization(self, cancellation_id):
    self.cancelled.append(cancellation_id)
    err_cb = self.hanging.pop(cancellation_id, None)
    if err_cb:
        err_cb(dbus.exceptions.DBusException('Authorization request was cancelled', name=ERROR_CANCELLED))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ssa{ss}us)')
def GetChecks(self):
    '''Every CheckAuthorization: subject kind, action, details, flags, cancellation id.'''
    return dbus.Array(self.checks, signature='(ssa{ss}us)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def GetCancelled(self):
    return dbus.Array(self.cancelled, signature='s')
