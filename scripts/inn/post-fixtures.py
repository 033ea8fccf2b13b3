#!/usr/bin/env python3
"""Creates newsgroups on a test INN (start-inn.sh) and posts known articles to them.

  post-fixtures.py --dir DIR --port PORT [--user U --password P]
                   [--groups G1,G2] [--fixtures GROUP] [--bulk GROUP=N ...]
                   [--via post|ihave] [--manifest FILE] [--encoded]

--groups    create these groups (ctlinnd, needs --dir)
--fixtures  post the fixture set to GROUP, in this order (Message-ID <NAME@fixtures.invalid>):
            thread-root, thread-reply-1, thread-reply-2, thread-reply-1-1 (References),
            uuencode ("begin 644", a data line starting with "."), mime-multipart (the
            "in MIME format" preamble, a base64 part), pgp-signed, big-body (over 100 KB),
            dot-lines (lines "..x", ".x", "." and "..."), plain-last
--bulk      post N threaded filler articles (about --body-size bytes) to GROUP
--encoded   the bulk articles in today's encodings, in turn: UTF-8 encoded-word subjects
            with quoted-printable bodies, ISO-8859-1 in Q words and 8-bit bodies, base64
            format=flowed UTF-8, KOI8-R, multipart/alternative
--via       post: POST through nnrpd (with AUTHINFO when --user is given);
            ihave: IHAVE through DIR/run/nntpin straight into innd (faster, no auth)
--manifest  write JSON: per group the article numbers with their Message-IDs, and the
            bodies of the fixtures as posted (LF line ends)
--export    write the same as plain files into a folder, for test programs:
            NAME.body (the body as posted), GROUP.numbers (lines "number message-id")
Dates are fixed (2001-01-01 plus n minutes); start-inn.sh turns the age limit off.
"""
import argparse, base64, binascii, json, os, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nntpclient import Nntp  # noqa: E402

DOMAIN = 'fixtures.invalid'
BASE_DATE = 978307200


def article(group, name, subject, body, n, refs=(), extra=(), ihave=False):
    mid = '<%s@%s>' % (name, DOMAIN)
    h = ['Path: %s!not-for-mail' % DOMAIN] if ihave else []
    h += ['From: Fixture Poster <poster@%s>' % DOMAIN, 'Newsgroups: ' + group,
          'Subject: ' + subject, 'Message-ID: ' + mid,
          'Date: ' + time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(BASE_DATE + 60 * n))]
    if refs:
        h.append('References: ' + ' '.join(refs))
    h += list(extra)
    if isinstance(body, str):
        body = body.encode('utf-8')
    if not body.endswith(b'\n'):
        body += b'\n'
    return name, mid, '\n'.join(h).encode('utf-8') + b'\n\n' + body, body


def fixtures(group, ihave):
    arts = []

    def add(name, subject, body, refs=(), extra=()):
        arts.append(article(group, name, subject, body, len(arts) + 1, refs, extra, ihave))
        return arts[-1][1]

    root = add('thread-root', 'Thread root', 'Root article of a small thread.\n')
    r1 = add('thread-reply-1', 'Re: Thread root', '> Root article\n\nFirst reply.\n', [root])
    add('thread-reply-2', 'Re: Thread root', 'Second reply, also to the root.\n', [root])
    add('thread-reply-1-1', 'Re: Thread root', '>> Root\n> First reply.\n\nDeep reply.\n', [root, r1])
    # 149 bytes: the last data line's length character is "." and gets dot-stuffed
    data = bytes(range(256))[:149]
    uu = ['begin 644 file.bin']
    uu += [binascii.b2a_uu(data[i:i + 45], backtick=True).decode().rstrip('\n') for i in range(0, len(data), 45)]
    add('uuencode', 'file.bin (1/1)', 'Here is the file.\n\n' + '\n'.join(uu + ['`', 'end']) + '\n')
    b = '------------boundary0123456789'
    mime = ('This is a multi-part message in MIME format.\n--%s\n'
            'Content-Type: text/plain; charset=us-ascii\n\nThe text part.\n\n--%s\n'
            'Content-Type: application/octet-stream; name="data.bin"\n'
            'Content-Transfer-Encoding: base64\n\n%s\n--%s--\n'
            % (b, b, base64.encodebytes(bytes(range(256))).decode().rstrip('\n'), b))
    add('mime-multipart', 'MIME multipart test', mime,
        extra=['MIME-Version: 1.0', 'Content-Type: multipart/mixed; boundary="%s"' % b])
    add('pgp-signed', 'PGP signed message',
        '-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nThis text is clear-signed.\n'
        '- -- dash-escaped line\n-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n=AAAA\n'
        '-----END PGP SIGNATURE-----\n')
    add('big-body', 'Large body',
        ''.join('%05d the quick brown fox jumps over the lazy dog 0123456789\n' % i for i in range(2000)))
    add('dot-lines', 'Lines starting with dots',
        'normal line\n..two dots at start\n.single dot at start\n.\n...\nend\n')
    add('plain-last', 'Plain article', 'The newest fixture.\n')
    return arts


def encoded(i, subj, body):
    """subj and body (text) in the i-th of five encodings: (subject, body bytes, headers)."""
    import quopri
    words = subj.replace('Bulk thread', 'Gr\u00fc\u00dfe, Faden')
    head, sep, topic = words.rpartition('Re: ')
    re = head + sep
    text = body.replace('Lorem ipsum', 'L\u00f6rem \u00efpsum \u2013')
    kind = i % 5
    if kind == 0:
        b = base64.b64encode(topic.encode('utf-8')).decode()
        return (re + '=?UTF-8?B?%s?=' % b, quopri.encodestring(text.encode('utf-8')),
                ('Content-Type: text/plain; charset=UTF-8', 'Content-Transfer-Encoding: quoted-printable'))
    if kind == 1:
        q = ''.join(c if c.isascii() and c.isalnum() else '_' if c == ' ' else '=%02X' % ord(c)
                    for c in topic)
        return (re + '=?ISO-8859-1?Q?%s?=' % q, text.replace('\u2013', '-').encode('latin-1'),
                ('Content-Type: text/plain; charset=ISO-8859-1', 'Content-Transfer-Encoding: 8bit'))
    if kind == 2:
        flowed = text.replace('\n', ' \n', text.count('\n') - 1)
        raw = base64.encodebytes(flowed.replace('\n', '\r\n').encode('utf-8'))
        return (re + '=?utf-8?q?%s?=' % quopri.encodestring(topic.encode('utf-8'), header=True).decode(),
                raw, ('Content-Type: text/plain; charset=utf-8; format=flowed',
                      'Content-Transfer-Encoding: base64'))
    if kind == 3:
        cyr = text.replace('L\u00f6rem \u00efpsum \u2013', '\u041f\u0440\u0438\u0432\u0435\u0442')
        topic = topic.replace('Gr\u00fc\u00dfe', '\u041f\u0440\u0438\u0432\u0435\u0442')
        b = base64.b64encode(topic.encode('koi8-r')).decode()
        return (re + '=?KOI8-R?B?%s?=' % b, cyr.encode('koi8-r', 'replace'),
                ('Content-Type: text/plain; charset=KOI8-R', 'Content-Transfer-Encoding: 8bit'))
    part = quopri.encodestring(text.encode('utf-8'))
    html = b'<html><body><p>' + text.encode('ascii', 'xmlcharrefreplace').replace(b'\n', b'<br>\n') + b'</p></body></html>\n'
    mixed = (b'This is a multi-part message in MIME format.\n\n--b0\n'
             b'Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n'
             + part + b'\n--b0\nContent-Type: text/html; charset=us-ascii\n\n' + html + b'--b0--\n')
    return (re + '=?UTF-8?Q?%s?=' % quopri.encodestring(topic.encode('utf-8'), header=True).decode(),
            mixed, ('MIME-Version: 1.0', 'Content-Type: multipart/alternative; boundary="b0"'))


def bulk(group, count, ihave, body_size, encode=False):
    filler = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n'
    arts, root = [], None
    for i in range(count):
        name = 'bulk-%s-%d' % (group, i)
        if i % 5 == 0:
            refs, subj = (), 'Bulk thread %d' % (i // 5)
        else:
            refs, subj = (root,), 'Re: Bulk thread %d' % (i // 5)
        body = 'Article %d of %s.\n' % (i, group) + filler * max(1, body_size // len(filler))
        extra = ()
        if encode:
            subj, body, extra = encoded(i, subj, body)
        arts.append(article(group, name, subj, body, 1000 + i, refs, extra, ihave))
        if i % 5 == 0:
            root = arts[-1][1]
    return arts


def post_all(a, arts):
    if a.via == 'ihave':
        c = Nntp(unix=os.path.join(a.dir, 'run', 'nntpin'))
    else:
        c = Nntp(a.host, a.port)
        if a.user:
            c.login(a.user, a.password)
    for name, mid, raw, _ in arts:
        r = c.ihave(mid, raw) if a.via == 'ihave' else c.post(raw)
        if r[:3] not in ('235', '240'):
            raise SystemExit('%s refused: %s' % (name, r))
    c.quit()


def numbers(a, group):
    c = Nntp(a.host, a.port)
    if a.user:
        c.login(a.user, a.password)
    r = c.cmd('GROUP ' + group)
    out = {}
    if r.startswith('211'):
        lo, hi = r.split()[2:4]
        if int(hi) >= int(lo) and c.cmd('OVER %s-%s' % (lo, hi)).startswith('224'):
            for l in c.block():
                f = l.decode('latin-1').split('\t')
                out[f[4]] = int(f[0])
    c.quit()
    return {'group': r, 'numbers': out}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--host', default='127.0.0.1')
    p.add_argument('--port', type=int, required=True)
    p.add_argument('--dir')
    p.add_argument('--user')
    p.add_argument('--password')
    p.add_argument('--groups', default='')
    p.add_argument('--fixtures')
    p.add_argument('--bulk', action='append', default=[])
    p.add_argument('--body-size', type=int, default=1500)
    p.add_argument('--via', choices=['post', 'ihave'], default='post')
    p.add_argument('--manifest')
    p.add_argument('--export')
    p.add_argument('--encoded', action='store_true')
    a = p.parse_args()
    if (a.groups or a.via == 'ihave') and not a.dir:
        p.error('--groups and --via ihave need --dir')
    env = dict(os.environ, INNCONF=os.path.join(a.dir or '', 'etc', 'inn.conf'))
    for g in filter(None, a.groups.split(',')):
        subprocess.run(['/usr/lib/news/bin/ctlinnd', '-s', 'newgroup', g, 'y', 'fixtures@' + DOMAIN],
                       env=env, check=True)
    t0, total, touched, manifest = time.time(), 0, [], {'fixtures': {}, 'groups': {}}
    if a.fixtures:
        arts = fixtures(a.fixtures, a.via == 'ihave')
        post_all(a, arts)
        total += len(arts)
        touched.append(a.fixtures)
        manifest['fixtures'] = {n: {'message_id': m, 'body': b.decode('utf-8')} for n, m, _, b in arts}
    for item in a.bulk:
        g, n = item.split('=')
        arts = bulk(g, int(n), a.via == 'ihave', a.body_size, a.encoded)
        post_all(a, arts)
        total += len(arts)
        touched.append(g)
    dt = time.time() - t0
    if a.manifest or a.export:
        for g in touched:
            manifest['groups'][g] = numbers(a, g)
    if a.manifest:
        with open(a.manifest, 'w') as fh:
            json.dump(manifest, fh, indent=1)
    if a.export:
        os.makedirs(a.export, exist_ok=True)
        for name, f in manifest['fixtures'].items():
            with open(os.path.join(a.export, name + '.body'), 'wb') as fh:
                fh.write(f['body'].encode('utf-8'))
        for g, info in manifest['groups'].items():
            with open(os.path.join(a.export, g + '.numbers'), 'w') as fh:
                for mid, n in sorted(info['numbers'].items(), key=lambda x: x[1]):
                    fh.write('%d %s\n' % (n, mid))
    print('POSTED %d articles via %s in %.2f s' % (total, a.via, dt))


if __name__ == '__main__':
    main()
