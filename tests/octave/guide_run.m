function printed = guide_run(guide_blocks__, guide_where__)
% Runs a guide's code blocks one after the other in one workspace, as in a
% session, from a folder that looks like the repository's root to them
% (examples/ and toolbox/ linked, build/ empty), so that what they write
% stays out of the checkout; returns what they print.
guide_root__ = fileparts(fileparts(fileparts(mfilename('fullpath'))));
guide_folder__ = tempname();
mkdir(fullfile(guide_folder__, 'build'));
symlink(fullfile(guide_root__, 'examples'), fullfile(guide_folder__, 'examples'));
symlink(fullfile(guide_root__, 'toolbox'), fullfile(guide_folder__, 'toolbox'));
guide_back__ = pwd();
cd(guide_folder__);
printed = '';
for guide_index__ = 1:numel(guide_blocks__)
    try
        printed = [printed evalc(guide_blocks__{guide_index__})];
    catch err
        cd(guide_back__);
        remove_folder(guide_folder__);
        error('%s, code block %d fails: %s\n%s', guide_where__, guide_index__, err.message, ...
              guide_blocks__{guide_index__});
    end
end
cd(guide_back__);
% What the blocks wrote: only build/ may hold anything.
guide_left__ = dir(guide_folder__);
guide_left__ = setdiff({guide_left__.name}, {'.', '..', 'build', 'examples', 'toolbox'});
remove_folder(guide_folder__);
if ~isempty(guide_left__)
    error('%s writes outside build/: %s', guide_where__, strjoin(guide_left__, ', '));
end
end

function remove_folder(folder)
% The links first, so that removing the folder cannot reach what they
% point to.
unlink(fullfile(folder, 'examples'));
unlink(fullfile(folder, 'toolbox'));
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end
