#!/usr/bin/perl
# package-normalize.pl PACKAGE.deb: rewrites, in place, the two things of a .deb made by CPack
# that depend on the machine rather than on the files packaged, so that the same files give
# the same package wherever they are built:
#
# - the mode fields of the ar headers of its members (debian-binary, control.tar.gz,
#   data.tar.gz), which CPack takes from the umask of whoever ran it: set to 0644;
# - the control file's Installed-Size, which CPack sums from the sizes the staging folder's
#   file system gives its entries, folders included (a folder is 4096 bytes on ext4 and a few
#   dozen on tmpfs): computed again from the members of data.tar.gz alone, as dpkg-gencontrol
#   counts them, each regular file in whole KiB rounded up, each folder and each symbolic link
#   as one KiB, and a hard link not again.
#
# Only the control member is rewritten, and only when its size changes; everything else keeps
# its bytes. Perl and its core modules come with dpkg-dev.
use strict;
use warnings;
use IO::Compress::Gzip qw(gzip $GzipError);
use IO::Uncompress::Gunzip qw(gunzip $GunzipError);

my $path = shift @ARGV or die "usage: package-normalize.pl PACKAGE.deb\n";
open(my $in, "<:raw", $path) or die "$path: $!\n";
my $deb = do { local $/; <$in> };
close($in);
substr($deb, 0, 8) eq "!<arch>\n" or die "$path: not an ar archive\n";

# The ar members, each as its header's fields and its data.
my @members;
for (my $at = 8; $at < length $deb;) {
    $at + 60 <= length $deb or die "$path: a member's header is cut short\n";
    my $header = substr($deb, $at, 60);
    substr($header, 58, 2) eq "`\n" or die "$path: a member's header is damaged\n";
    my $size = substr($header, 48, 10) + 0;
    push @members, { header => $header, data => substr($deb, $at + 60, $size) };
    $at += 60 + $size + ($size % 2);
}

sub member_named {
    my ($name) = @_;
    my @found = grep { substr($_->{header}, 0, 16) =~ /^\Q$name\E\/?\s*$/ } @members;
    @found == 1 or die "$path: no single member $name\n";
    return $found[0];
}

# tar_entries TAR: the entries of an uncompressed tar, as [offset of header, name, type, size].
sub tar_entries {
    my ($tar) = @_;
    my @entries;
    for (my $at = 0; $at + 512 <= length $tar;) {
        my $header = substr($tar, $at, 512);
        last if $header eq "\0" x 512;
        my ($name) = unpack("Z100", $header);
        (my $octal = substr($header, 124, 12)) =~ s/[\0 ]//g;
        my $size = oct($octal || "0");
        push @entries, [$at, $name, substr($header, 156, 1), $size];
        $at += 512 + (($size + 511) & ~511);
    }
    return @entries;
}

my $data = member_named("data.tar.gz");
gunzip(\$data->{data} => \my $files) or die "$path: data.tar.gz: $GunzipError\n";
my $kib = 0;
for my $entry (tar_entries($files)) {
    my (undef, undef, $type, $size) = @$entry;
    if ($type eq "0" || $type eq "\0") {
        $kib += int(($size + 1023) / 1024);
    } elsif ($type eq "2" || $type eq "5") {
        $kib += 1;
    }
    # "1", a hard link, was counted under its first name; the rest ("L", "K", "x", "g") are
    # the tar's own records of long names and attributes.
}

my $control = member_named("control.tar.gz");
gunzip(\$control->{data} => \my $tar) or die "$path: control.tar.gz: $GunzipError\n";
my ($entry) = grep { $_->[1] =~ m{^(\./)?control$} } tar_entries($tar);
$entry or die "$path: no control file in control.tar.gz\n";
my ($at, undef, undef, $size) = @$entry;
my $text = substr($tar, $at + 512, $size);
$text =~ s/^Installed-Size: \d+$/Installed-Size: $kib/m or die "$path: the control file has no Installed-Size\n";
if (length $text != $size || $text ne substr($tar, $at + 512, $size)) {
    my $header = substr($tar, $at, 512);
    substr($header, 124, 11) = sprintf("%011o", length $text);
    substr($header, 148, 8) = " " x 8;
    substr($header, 148, 8) = sprintf("%06o\0 ", unpack("%32C*", $header));
    my $padded = $text . ("\0" x ((512 - length($text) % 512) % 512));
    substr($tar, $at, 512 + (($size + 511) & ~511)) = $header . $padded;
    # No name and no time in the gzip header, so that the bytes depend on the contents alone.
    gzip(\$tar => \my $packed, Minimal => 1, Level => 9) or die "$path: control.tar.gz: $GzipError\n";
    $control->{data} = $packed;
}

my $out = "!<arch>\n";
for my $member (@members) {
    my $header = $member->{header};
    substr($header, 40, 8) = sprintf("%-8s", "100644");
    substr($header, 48, 10) = sprintf("%-10d", length $member->{data});
    $out .= $header . $member->{data};
    $out .= "\n" if length($member->{data}) % 2;
}
open(my $f, ">:raw", "$path.new") or die "$path.new: $!\n";
print $f $out or die "$path.new: $!\n";
close($f) or die "$path.new: $!\n";
rename("$path.new", $path) or die "$path: $!\n";
